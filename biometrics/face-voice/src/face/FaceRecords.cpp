/*
 * Maps a template size to the block settings an extraction runs with and to the cut a compression
 * makes.
 */
#include <NCheck.h>

#include "face/FaceRecords.h"

using namespace Biometrics;

NResult Biometrics::FaceTemplateSizeApply(FaceExtractParams *pParams, NInt32 templateSize) noexcept
{
	N_CHECK_NULL(pParams);
	// The switch works on locals and the fields are written after it, so a refused size leaves all
	// four as they were. Large, for example, ends with center 2, corner -1 and side 0.
	NInt32 center = 2, corner = -1, side = -1;
	switch (templateSize)
	{
	case faceTemplateSmall:
	case faceTemplateCompact: center = 0; break;
	case faceTemplateMedium: break;
	case faceTemplateLarge: side = 0; break;
	case faceTemplateVeryLarge: corner = 2; break;
	default: return NSetError(N_E_ARGUMENT_OUT_OF_RANGE, "templateSize is out of range", "templateSize");
	}
	pParams->TemplateSize = templateSize;
	pParams->CenterTranslType = center;
	pParams->CornerTranslType = corner;
	pParams->SideTranslType = side;
	return N_OK;
}

bool Biometrics::FaceTemplateSizeCompression(NInt32 templateSize, FaceCompression *pCompression) noexcept
{
	switch (templateSize)
	{
	case faceTemplateSmall: *pCompression = {1, 0}; return true;
	case faceTemplateCompact: *pCompression = {1, 2268}; return true;
	case faceTemplateMedium: *pCompression = {5, 0}; return true;
	case faceTemplateLarge: *pCompression = {9, 0}; return true;
	default: return false;
	}
}
