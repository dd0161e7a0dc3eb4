// The compression settings a user chose for recording video.

#include <NMedia.h>
#include <NMemory.h>
#include <NScoped.hpp>
#include <NTypeDefinition.h>
#include <NVideoWriter.h>

#include "MediaCheck.h"
#include "writer/KitCompressors.h"
#include "writer/VideoWriterRecords.h"

#include <cstring>

namespace
{

// A compressor with this code can be picked in the dialog, but NVideoWriterOptionsCreate then
// fails.
constexpr DWORD refusedHandler = mmioFOURCC('x', 'v', 'i', 'd');

NType optionsTypeRecord;
HNType hNVideoWriterOptionsType;

void FreeSettings(HNVideoWriterOptions hOptions) noexcept
{
	NVideoWriterOptionsInstance &options = NVideoWriterOptionsOf(hOptions);
	if (!options.pSettings) return;
	// ICCompressorFree releases what the chooser attached to the settings and needs the block
	// intact, so the block itself goes second.
	ICCompressorFree(options.pSettings);
	NFree(options.pSettings);
	options.pSettings = nullptr;
}

void SetOptionsSlots(NType &record) noexcept
{
	record.pDispose = FreeSettings;
}

} // namespace

HNType NVideoWriterOptionsTypeOf(void) noexcept
{
	return NTypeDefine<NVideoWriterOptionsInstance>(optionsTypeRecord, {.pModuleOf = NMediaModuleOf,
		.pBaseTypeOf = NObjectTypeOf, .szName = u"NVideoWriterOptions", .pSetSlots = SetOptionsSlots,
		.phGlobal = &hNVideoWriterOptionsType});
}

NResult NVideoWriterOptionsCreate(struct NUser32Window_ *hWnd, HNVideoWriterOptions *phOptions) noexcept
{
	NErrorClear();
	N_CHECK_NULL(phOptions);
	*phOptions = nullptr;
	// Must come before the dialog opens, so that the kit's compressor is among the choices.
	NKitCompressorsInstall();
	NHalfMadeObject options;
	N_CHECK(NObjectCreate(NVideoWriterOptionsTypeOf(), options.Out()));
	void *pBlock = nullptr;
	N_CHECK(NCAlloc(sizeof(COMPVARS), &pBlock));
	COMPVARS *pSettings = static_cast<COMPVARS *>(pBlock);
	// The size and the valid flag tell ICCompressorChoose that the record is filled in, so the
	// handler and quality below become its preselection.
	pSettings->cbSize = sizeof(COMPVARS);
	pSettings->dwFlags = ICMF_COMPVARS_VALID;
	pSettings->fccHandler = mmioFOURCC('C', 'V', 'I', 'D');
	pSettings->lQ = static_cast<LONG>(ICQUALITY_DEFAULT);
	if (!ICCompressorChoose(hWnd, ICMF_CHOOSE_DATARATE | ICMF_CHOOSE_KEYFRAME, nullptr, nullptr, pSettings, nullptr))
	{
		// Cancelled: frames will be stored uncompressed.
		NFree(pSettings);
		options.Release(phOptions);
		return N_OK;
	}
	if (pSettings->fccHandler == refusedHandler)
	{
		// The settings are not yet attached to the options, so FreeSettings would not see them and
		// they are freed here.
		ICCompressorFree(pSettings);
		NFree(pSettings);
		return NSetError(N_E_FAILED, "Could not acquire compression settings");
	}
	// From here the options own the settings, and FreeSettings releases them.
	NVideoWriterOptionsOf(options.Get()).pSettings = pSettings;
	options.Release(phOptions);
	return N_OK;
}
