// The stream whose operations are the caller's callbacks.

#include <NCustomStream.h>
#include <NTypeDefinition.h>

#include "streams/StreamKind.h"

namespace {

// Each pointer is checked for null at creation, which is why Call can use it without a test. The
// field order matches the initialiser in NCustomStreamCreate.
struct NCustomStreamInstance
{
	// Stays first, since Call casts the stream handle straight to this struct.
	NStream stream;
	NCustomStreamFlushProc pFlush;
	NCustomStreamGetLengthProc pGetLength;
	NCustomStreamSetLengthProc pSetLength;
	NCustomStreamGetPositionProc pGetPosition;
	NCustomStreamSetPositionProc pSetPosition;
	NCustomStreamSeekProc pSeek;
	NCustomStreamReadByteProc pReadByte;
	NCustomStreamReadProc pRead;
	NCustomStreamWriteByteProc pWriteByte;
	NCustomStreamWriteProc pWrite;
	// Handed to each callback as its first argument and not looked at here; null is accepted.
	void *pParam;
};

NStreamType customStreamTypeRecord;

// Checks the handle, then calls the callback member with the parameter and
// the operation's arguments; success is 0, failures pass unchanged.
template <auto Callback, typename... TArgs>
NResult Call(HNStream hStream, TArgs... args) noexcept
{
	N_CHECK(NCheckInstance(hStream, NCustomStreamTypeOf(), "hStream"));
	const NCustomStreamInstance *cs = reinterpret_cast<const NCustomStreamInstance *>(hStream);
	const NResult result = (cs->*Callback)(cs->pParam, args...);
	// A result that is no failure but differs from N_OK is reduced to N_OK, so callers see one
	// success value.
	return N_FAILED(result) ? result : N_OK;
}

// Has its own function because the origin is checked before the callback runs; a callback thus
// gets no origin that NStreamCheckOrigin refuses.
NResult Seek(HNStream hStream, NLong offset, NSeekOrigin origin) noexcept
{
	N_CHECK(NStreamCheckOrigin(origin));
	return Call<&NCustomStreamInstance::pSeek>(hStream, offset, origin);
}

void SetCustomStreamSlots(NStreamType &record) noexcept
{
	record.pFlush = Call<&NCustomStreamInstance::pFlush>;
	// The listed types are the arguments after the handle, so that each instance has the signature
	// of its slot. pFlush has none to list.
	record.pGetLength = Call<&NCustomStreamInstance::pGetLength, NLong *>;
	record.pSetLength = Call<&NCustomStreamInstance::pSetLength, NLong>;
	record.pGetPosition = Call<&NCustomStreamInstance::pGetPosition, NLong *>;
	record.pSetPosition = Call<&NCustomStreamInstance::pSetPosition, NLong>;
	record.pSeek = Seek;
	record.pReadByte = Call<&NCustomStreamInstance::pReadByte, NInt *>;
	record.pRead = Call<&NCustomStreamInstance::pRead, void *, NSizeType, NSizeType *>;
	record.pWriteByte = Call<&NCustomStreamInstance::pWriteByte, NByte>;
	record.pWrite = Call<&NCustomStreamInstance::pWrite, const void *, NSizeType>;
}

}

HNType NCustomStreamTypeOf(void) noexcept
{
	return NTypeDefine<NCustomStreamInstance, NStream, NStreamType>(customStreamTypeRecord, {.pModuleOf = NCoreModuleOf,
		.pBaseTypeOf = NStreamTypeOf, .szName = u"NCustomStream", .pSetSlots = SetCustomStreamSlots});
}

NResult NCustomStreamCreate(NBool canRead, NBool canWrite, NBool canSeek, NCustomStreamFlushProc pFlush,
	NCustomStreamGetLengthProc pGetLength, NCustomStreamSetLengthProc pSetLength,
	NCustomStreamGetPositionProc pGetPosition, NCustomStreamSetPositionProc pSetPosition, NCustomStreamSeekProc pSeek,
	NCustomStreamReadByteProc pReadByte, NCustomStreamReadProc pRead, NCustomStreamWriteByteProc pWriteByte,
	NCustomStreamWriteProc pWrite, void *pParam, HNCustomStream *phStream) noexcept
{
	NClearOutHandle(phStream);
	N_CHECK_NULL(pFlush);
	N_CHECK_NULL(pGetLength);
	N_CHECK_NULL(pSetLength);
	N_CHECK_NULL(pGetPosition);
	N_CHECK_NULL(pSetPosition);
	N_CHECK_NULL(pSeek);
	N_CHECK_NULL(pReadByte);
	N_CHECK_NULL(pRead);
	N_CHECK_NULL(pWriteByte);
	N_CHECK_NULL(pWrite);
	N_CHECK_NULL(phStream);
	NHalfMadeObject stream;
	// Fills the base part of the instance. The assignment that follows replaces the whole struct,
	// so it passes that base part back in as the first member; leaving it out would wipe what was
	// set up here.
	N_CHECK(NStreamKindCreate(NCustomStreamTypeOf(), canRead, canWrite, canSeek, stream));
	*stream.As<NCustomStreamInstance>() = {*StreamOf(stream.Get()), pFlush, pGetLength, pSetLength, pGetPosition,
		pSetPosition, pSeek, pReadByte, pRead, pWriteByte, pWrite, pParam};
	stream.Release(phStream);
	return N_OK;
}
