// Texture: learning mode 2 gives each node with keypoint features the
// texture of its object, and fast passes check a result's texture against
// the model's.

#include "engine/LVEngine.h"

#include <NExceptions.hpp>

#include <vector>

#include "engine/TextureDistance.h"
#include "models/LVModel.h"

namespace Tessivar::Lumivane::Internal
{

namespace
{

// A texture template's 96 values, or NULL for a node without a complete one.
const float *TextureValues(const IFtrTemplate *pTemplate) noexcept
{
	const auto *pTexture = static_cast<const FtrTemplateTexture *>(pTemplate);
	if (!pTexture || !pTexture->values || !pTexture->header) return nullptr;
	return pTexture->header->count == static_cast<NUInt32>(TextureValueCount) ? pTexture->values : nullptr;
}

}

IFtrTemplate *LVEngine::ExtractTexture(LVObject *pMedia)
{
	NInt32 extracted = 0;
	textureExtractor.Extract(pMedia, &textureLearnTemplate, &extracted);
	if (!extracted) return nullptr;
	LVOwned<FtrTemplateTexture> texture(LVNew<FtrTemplateTexture>());
	texture->Assign(&textureLearnTemplate);
	return texture.release();
}

float LVEngine::ComputeTextureScore(HNImage hGrayImage, const cv::Rect &region, const LVModel &model)
{
	// A result outside the image leaves no texture to compare.
	if (region.width <= 0 || region.height <= 0) return 0.0f;
	FtrTemplateTexture probe;
	textureExtractor.Build(&probe, hGrayImage, region.x, region.y, region.width, region.height);
	const float *pProbe = TextureValues(&probe);
	if (!pProbe) return 0.0f;
	std::vector<const float *> nodes(static_cast<size_t>(model.nodes.count));
	for (NInt32 i = 0; i < model.nodes.count; i++)
		nodes[static_cast<size_t>(i)] = TextureValues(model.nodes[i]->textureTemplate);
	return TextureDistanceScore(pProbe, nodes);
}

}
