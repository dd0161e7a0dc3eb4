#ifndef FTR_TEMPLATE_TEXTURE_HPP_INCLUDED
#define FTR_TEMPLATE_TEXTURE_HPP_INCLUDED

// The texture feature of an image region: one filter-bank measure per scale
// and orientation (16 x 6 = 96 floats, value[scale x orientationCount +
// orientation]).
//
// Blob "STT" 2.0 (frame of LVBlob.hpp, header 22 bytes):
//   10 count, 14 scale count, 18 orientation count (u32), 22 the values
// An older untagged layout is read too: 6, total (24 + 4 count), 1, count,
// scale count, orientation count (u32 each), then the values.

#include <LVInterfaces.hpp>

namespace Tessivar::Lumivane::Internal
{

class FtrTemplateTexture : public IFtrTemplate
{
public:
	static constexpr NUInt32 Capacity = 96;
	static constexpr NUInt32 HeaderFieldCount = 4;

	// The header fields, in their order in the header block.
	struct Header
	{
		NUInt32 size;
		NUInt32 count;
		NUInt32 scaleCount;
		NUInt32 orientationCount;
	};

	float *values = nullptr;
	NByte ownsValues = 0;
	// The header followed by room for Capacity values (GetBuffer's copy).
	Header *header = nullptr;

	// 96 values (not initialised) for 16 scales and 6 orientations.
	FtrTemplateTexture();
	~FtrTemplateTexture() override;

	// Copies the header and the values of another template.
	void Assign(const FtrTemplateTexture *pTextureTemplate);

	// A blob that fails leaves the template empty (no header, no values)
	// until a later Load or Assign succeeds.
	void Load(const void *pBuffer, NSizeType bufferSize, NUInt32 *pSize) override;
	void Save(void *pBuffer, NSizeType bufferSize, NUInt32 *pSize) const override;
	void GetSize(NUInt32 *pSize) const override;
	// Texture templates have no value: leaves *pValue as it is.
	void GetValue(NInt32 *pValue) const override;
	// The header block, with a copy of the values behind the header.
	void GetBuffer(void **ppBuffer) const override;

private:
	void LoadTagged(const void *pBuffer, NSizeType bufferSize, NUInt32 *pSize);
	void LoadUntagged(const void *pBuffer, NSizeType bufferSize, NUInt32 *pSize);
	void ReadValues(const NByte *p, NUInt32 count);
	void Empty() noexcept;
};

}

#endif
