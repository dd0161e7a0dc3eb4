// libFuzzer target: any bytes through the whole WSQ decoder.

#include "wsq/WsqDecoder.h"

#include <NCore.h>
#include <NErrors.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pData, size_t size)
{
	static const NResult started = NCoreInit();
	if (N_FAILED(started)) return 0;
	Wsq::Tables tables;
	if (N_SUCCEEDED(Wsq::InitTables(tables)))
	{
		Wsq::ByteSource source(pData, size);
		Wsq::DecodedImage image;
		// Small frames keep every run fast; the budget test is the tests'.
		if (N_SUCCEEDED(Wsq::ReadHeaders(source, tables, false)))
			(void)Wsq::DecodeImage(source, tables, NUInt64{1} << 20, image);
	}
	Wsq::DisposeTables(tables);
	NErrorClear();
	return 0;
}
