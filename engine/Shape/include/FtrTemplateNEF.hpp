#ifndef FTR_TEMPLATE_NEF_HPP_INCLUDED
#define FTR_TEMPLATE_NEF_HPP_INCLUDED

// The edge-pair features of one image: one shape template per pyramid level
// that gave features, in level order.  Its blob frames the shape templates'
// own blobs one after another:
//   0   "STE", version 1.0, header size 14, total (the framed blob header)
//   10  count of shape templates (u32)
//   14  the shape templates' blobs

#include <LVInterfaces.hpp>
#include <ShapeFeatureTemplate.hpp>

#include <memory>
#include <vector>

namespace Tessivar::Lumivane::Internal
{

class FtrTemplateNEF : public IFtrTemplate
{
public:
	FtrTemplateNEF() noexcept;
	~FtrTemplateNEF() override;

	void Load(const void *pBuffer, NSizeType bufferSize, NUInt32 *pSize) override;
	void Save(void *pBuffer, NSizeType bufferSize, NUInt32 *pSize) const override;
	void GetSize(NUInt32 *pSize) const override;
	// The last shape template's answer; with none, *pValue is left as it
	// was.
	void GetValue(NInt32 *pValue) const override;
	// The edge kind has no single feature buffer: does nothing.
	void GetBuffer(void **ppBuffer) const override;

	void Clear() noexcept { templates_.clear(); }
	void Append(std::unique_ptr<ShapeFeatureTemplate> shapeTemplate);
	NInt32 GetTemplateCount() const noexcept { return static_cast<NInt32>(templates_.size()); }
	const ShapeFeatureTemplate &GetTemplate(NInt32 index) const { return *templates_.at(static_cast<size_t>(index)); }
	ShapeFeatureTemplate &GetTemplate(NInt32 index) { return *templates_.at(static_cast<size_t>(index)); }

private:
	std::vector<std::unique_ptr<ShapeFeatureTemplate>> templates_;
};

}

#endif
