/*
 * Holds a list of shape templates and stores them as one blob: a header with their count, then
 * their own blobs back to back. Save and Load walk the parts by the size each one reports and
 * insist that the sum meets the total exactly.
 */
#include <FtrTemplateNEF.hpp>
#include <LVBlob.hpp>
#include <NExceptions.hpp>

namespace Tessivar::Lumivane::Internal
{

namespace
{

constexpr LVTypeTag TemplateTag = LVMakeTag('S', 'T', 'E', 1, 0);
// Covers the frame and the 4-byte count after it; the first part starts at this offset.
constexpr NUInt16 TemplateHeaderSize = 14;

}

FtrTemplateNEF::FtrTemplateNEF() noexcept : IFtrTemplate(&TemplateTag) {}

FtrTemplateNEF::~FtrTemplateNEF() = default;

void FtrTemplateNEF::Append(std::unique_ptr<ShapeFeatureTemplate> shapeTemplate)
{
	// Takes ownership. The pointer must not be null, since GetSize and Save call through it
	// unchecked.
	templates_.push_back(std::move(shapeTemplate));
}

void FtrTemplateNEF::GetSize(NUInt32 *pSize) const
{
	if (!pSize) ThrowArgumentNullException(u"pSize");
	// Summed in 64 bits so that the limit test below sees an overflow. Parts of 100 and 50 bytes
	// give 164.
	NUInt64 size = TemplateHeaderSize;
	for (const auto &shapeTemplate : templates_)
	{
		NUInt32 part = 0;
		shapeTemplate->GetSize(&part);
		size += part;
	}
	if (size > UINT32_MAX) LVThrowEngineError();
	*pSize = static_cast<NUInt32>(size);
}

void FtrTemplateNEF::GetValue(NInt32 *pValue) const
{
	for (const auto &shapeTemplate : templates_) shapeTemplate->GetValue(pValue);
}

void FtrTemplateNEF::GetBuffer(void **) const {}

void FtrTemplateNEF::Save(void *pBuffer, NSizeType bufferSize, NUInt32 *pSize) const
{
	NUInt32 size = 0;
	GetSize(&size);
	LVCheckSaveArguments(pBuffer, bufferSize, pSize, size);
	LVBlobWriter writer(pBuffer, bufferSize);
	writer.WriteFrame(TemplateTag, TemplateHeaderSize, size);
	writer.WriteUInt32(static_cast<NUInt32>(templates_.size()));
	NSizeType written = TemplateHeaderSize;
	for (const auto &shapeTemplate : templates_)
	{
		NUInt32 part = 0;
		shapeTemplate->Save(static_cast<NByte *>(pBuffer) + written, bufferSize - written, &part);
		written += part;
		// Checked after each part, before written is used again: beyond bufferSize, the
		// subtraction for the next part would wrap to a huge size.
		if (written > size) LVThrowEngineError();
	}
	if (written != size) LVThrowEngineError();
	*pSize = size;
}

void FtrTemplateNEF::Load(const void *pBuffer, NSizeType bufferSize, NUInt32 *pSize)
{
	const LVBlobFrame frame = LVReadOwnFrame(TemplateTag, pBuffer, bufferSize, pSize, TemplateHeaderSize);
	if (frame.headerSize < TemplateHeaderSize) LVThrowBadBlob();
	LVBlobReader reader(pBuffer, bufferSize);
	reader.Skip(LVBlobFrameSize);
	const NUInt64 total = frame.totalSize;
	// A total of 50 leaves 36 bytes after the header, so a count above 3 is refused before
	// anything is allocated.
	const NUInt64 count = reader.ReadUInt32();
	// Each shape template blob holds at least its 12-byte header.
	if (count > (total - TemplateHeaderSize) / 12) LVThrowBadBlob();
	const NByte *p = static_cast<const NByte *>(pBuffer);
	try
	{
		NUInt64 consumed = TemplateHeaderSize;
		for (NUInt64 i = 0; i < count; i++)
		{
			templates_.push_back(std::make_unique<ShapeFeatureTemplate>());
			NUInt32 part = 0;
			templates_.back()->Load(p + consumed, static_cast<NSizeType>(total - consumed), &part);
			consumed += part;
			// Keeps total - consumed from wrapping in the next round.
			if (total < consumed) LVThrowBadBlob();
		}
		if (consumed != total) LVThrowBadBlob();
	}
	catch (...)
	{
		// A failed load leaves the template empty, not half filled.
		templates_.clear();
		throw;
	}
	*pSize = static_cast<NUInt32>(total);
}

}
