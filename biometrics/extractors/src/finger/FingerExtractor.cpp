/*
 * Defines the extractor's object type and creates extractors with their defaults, for fingers or
 * for palms. Creation fixes the kind first and then runs NFExtractorSetDefaults, which reads that
 * kind to choose counts, template size and rating switches. The same function can later put an
 * existing extractor back to its defaults, and it leaves the kind alone.
 */
#include <NBiometrics.h>
#include <NCheck.h>
#include <NCreateVerified.h>
#include <NTypeDefinition.h>

#include "finger/ExtractorData.h"
#include "fingerprint/ModeDefaults.h"

// The fingerprint extractor object: its type, creation and defaults.

using namespace Biometrics;

namespace
{

NType extractorTypeRecord;
HNType hNFExtractorType;

void DisposeExtractor(HNObject) {}

} // namespace

NResult Biometrics::NFExtractorSetDefaults(HNFExtractor hExtractor) noexcept
{
	N_CHECK_TYPE(hExtractor, NFExtractorTypeOf);
	NFExtractorData &e = ExtractorOf(hExtractor);
	// The kind must already be stored here, because about a third of the defaults below depend on
	// it.
	const bool palm = e.IsPalm;
	e.EnableBlockedParams = NFalse;
	e.Crop = NTrue;
	e.MaxCroppedWidth = 2147483647;
	e.MaxCroppedHeight = 2147483647;
	e.ProcHorzResolution = 500;
	e.ProcVertResolution = 500;
	e.HelpStretch = NTrue;
	e.ExtractSingularPoints = !palm;
	e.ExtractQualities = NFalse;
	e.ExtractCurvatures = NTrue;
	e.ExtractGs = NTrue;
	e.ExtractedRidgeCounts = 6;
	e.MinMinutiaCount = palm ? 100 : 10;
	e.MaxMinutiaCount = palm ? 65535 : 255;
	e.MaxCoreCount = e.MaxDeltaCount = e.MaxDoubleCoreCount = palm ? 255 : 15;
	e.TemplateSize = palm ? 0 : 256;
	e.ExtractMinutiaType = 0;
	e.UseQuality = e.UseSubRecordQualities = !palm;
	e.SelfMatchMaximalRotation = 11;
	e.QualityThreshold = palm ? 0 : 100;
	e.SelfMatchNfmUseNeighborRidgeCounts = e.SelfMatchNfmUseCurvatures = e.SelfMatchNfmUseGs = NTrue;
	e.ReturnedImage = 1;
	e.GeneralizationThreshold = 60;
	e.GeneralizationMaximalRotation = 128;
	e.GeneralizationMinMinutiaCount = palm ? 100 : 10;
	// The mode's defaults are applied after the creation defaults, so they have the last word on a
	// value that both set.
	NFExtractorBlocks::SetCreationDefaults(e.params, e.lightParams);
	// Mode is set before the two calls that take it, so the stored mode and the group values
	// agree.
	e.Mode = 0;
	NFExtractorBlocks::SetParamsDefaults(e.Mode, e.params, e.CropMaxVariance);
	NFExtractorBlocks::SetLightParamsDefaults(e.Mode, e.lightParams);
	return N_OK;
}

HNType NFExtractorTypeOf(void) noexcept
{
	return NTypeDefine<NFExtractorData>(extractorTypeRecord,
		{.pModuleOf = NBiometricsModuleOf, .pBaseTypeOf = NObjectTypeOf, .szName = u"NFExtractor",
			.pSetSlots = [](NType &type) noexcept {
				type.pDispose = DisposeExtractor;
				type.pParameters = &ExtractorTypeParameters();
			},
			.phGlobal = &hNFExtractorType});
}

NResult NFExtractorCreateEx(NBool isPalm, HNFExtractor *phExtractor) noexcept
{
	N_CHECK_NULL(phExtractor);
	return NCreateVerified(NFExtractorTypeOf(), phExtractor, [isPalm](HNObject hExtractor) noexcept {
		// Any non-zero isPalm is stored as NTrue. This has to come before the defaults, or a palm
		// extractor would get finger values.
		ExtractorOf(hExtractor).IsPalm = isPalm ? NTrue : NFalse;
		return NFExtractorSetDefaults(hExtractor);
	});
}

NResult NFExtractorCreate(HNFExtractor *phExtractor) noexcept
{
	return NFExtractorCreateEx(NFalse, phExtractor);
}

NResult NFExtractorIsPalm(HNFExtractor hExtractor, NBool *pValue) noexcept
{
	N_CHECK_TYPE(hExtractor, NFExtractorTypeOf);
	N_CHECK_NULL(pValue);
	*pValue = ExtractorOf(hExtractor).IsPalm;
	return N_OK;
}
