// libFuzzer entry for the template readers: a buffer that validates as a
// finger or palm template, or as a multi-modal template, reads into an
// object, and that object saves into a buffer that validates again.  The
// face, iris and voice members read the same bytes.

#include "FuzzCore.h"

#include <NERecord.h>
#include <NFTemplate.h>
#include <NLRecord.h>
#include <NSRecord.h>
#include <NTemplate.h>

#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	// The stored bytes in a block of their own, so any read past them is seen.
	std::vector<NByte> bytes(data, data + size);
	NLTemplateValidate(bytes.data(), bytes.size());
	NETemplateValidate(bytes.data(), bytes.size());
	NSTemplateValidate(bytes.data(), bytes.size());
	if (NTemplateValidate(bytes.data(), bytes.size()) >= 0)
	{
		HNTemplate hMulti = nullptr;
		if (NTemplateCreateFromMemory(bytes.data(), bytes.size(), 0, nullptr, &hMulti) < 0) abort();
		NSizeType saved = 0;
		if (NTemplateGetSize(hMulti, 0, &saved) >= 0)
		{
			std::vector<NByte> out(saved);
			if (NTemplateSaveToMemory(hMulti, out.data(), out.size(), 0, &saved) >= 0
				&& NTemplateValidate(out.data(), out.size()) < 0)
				abort();
		}
		NObjectFree(hMulti);
	}
	if (NFTemplateValidate(bytes.data(), bytes.size()) < 0) return 0;
	HNFTemplate hTemplate = nullptr;
	if (NFTemplateCreateFromMemory(bytes.data(), bytes.size(), 0, nullptr, &hTemplate) < 0) abort();
	NSizeType saved = 0;
	if (NFTemplateGetSize(hTemplate, 0, &saved) >= 0)
	{
		std::vector<NByte> out(saved);
		if (NFTemplateSaveToMemory(hTemplate, out.data(), out.size(), 0, &saved) >= 0
			&& NFTemplateValidate(out.data(), out.size()) < 0)
			abort();
	}
	NObjectFree(hTemplate);
	return 0;
}
