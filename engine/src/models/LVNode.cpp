/*
 * Stores one model node as a blob and rebuilds it. Save has the whole size worked out first, then
 * writes the fields in one pass; Load picks the tagged or the older layout by the leading letters,
 * and both readers share the helpers for templates, outline and geometry. The node owns its
 * templates and outline, so Load starts with Reset and runs it again on failure, leaving a
 * complete node or an empty one. A change of layout has to be made in StoredSize, Save and ReadV2
 * together.
 */
#include "models/LVNode.h"

#include <NExceptions.hpp>
#include <algorithm>
#include <memory>

#include "shapes/LVShape.h"

namespace Tessivar::Lumivane::Internal
{

using IO::NEndOfStreamException;
using IO::NFileFormatException;

namespace
{

// The bytes after the outline: five f64 and the row length.
constexpr NUInt64 GeometryBytes = 40;
constexpr NUInt64 RowEntryBytes = 8 + 4 + 4;

NUInt32 ObjectSize(const LVObject &object)
{
	NUInt32 size = 0;
	object.GetSize(&size);
	return size;
}

// The stored order is g4 first, then g0 to g3.
constexpr int storedGeometryOrder[5] = {4, 0, 1, 2, 3};

}

// Templates come from LVNew and the outline from plain new, hence the two ways of freeing. The
// pointers are nulled because Load can run this twice and the destructor runs it again.
void LVNode::Reset() noexcept
{
	LVDelete(keypointTemplate);
	LVDelete(edgeTemplate);
	LVDelete(textureTemplate);
	delete outline;
	keypointTemplate = nullptr;
	edgeTemplate = nullptr;
	textureTemplate = nullptr;
	outline = nullptr;
	refId = 0;
	hasGeometry = 0;
	std::fill(std::begin(geometry), std::end(geometry), 0.0);
	crossRows = NodeCrossMatchRows();
}

OutlineRect LVNode::GetOutlineMinAreaRect() const
{
	if (!outline) throw new NInvalidOperationException();
	const MinAreaRect box = outline->GetMinAreaRect();
	return {box.centerX, box.centerY, box.width, box.height, box.angle};
}

NUInt64 LVNode::StoredSize() const
{
	// A node of a model always has its outline; one without cannot be stored.
	if (!outline) LVThrowEngineError();
	// 15 is the frame (10), refId (4) and the first presence byte; the three ones are the other
	// two presence bytes and hasGeometry. GeometryBytes covers just the five doubles, so the row
	// count adds its own 4. Three rows and a four-point outline without templates take 62 + 48 +
	// 102 = 212 bytes.
	NUInt64 size = 15 + 1 + 1 + 1 + GeometryBytes + 4 + RowEntryBytes * static_cast<NUInt64>(crossRows.GetLength());
	for (const LVObject *pTemplate : {static_cast<const LVObject *>(keypointTemplate),
			 static_cast<const LVObject *>(edgeTemplate), static_cast<const LVObject *>(textureTemplate)})
		if (pTemplate) size += ObjectSize(*pTemplate);
	return size + ObjectSize(*outline);
}

void LVNode::GetSize(NUInt32 *pSize) const
{
	if (!pSize) ThrowArgumentNullException(u"pSize");
	// Summed in 64 bits so that a total too large for the blob's 32-bit field is caught here
	// instead of wrapping.
	const NUInt64 size = StoredSize();
	if (size > N_UINT32_MAX) throw new NOverflowException();
	*pSize = static_cast<NUInt32>(size);
}

void LVNode::Save(void *pBuffer, NSizeType bufferSize, NUInt32 *pSize) const
{
	if (!pBuffer) ThrowArgumentNullException(u"pBuffer");
	if (!pSize) ThrowArgumentNullException(u"pSize");
	NUInt32 total = 0;
	GetSize(&total);
	LVCheckSaveArguments(pBuffer, bufferSize, pSize, total);
	// The writer ends at the total: an item writing more than its GetSize
	// said fails the save with the plain engine error.
	LVBlobWriter writer(pBuffer, total);
	auto writeObject = [&](const LVObject &object) {
		NUInt32 written = 0;
		object.Save(writer.GetCursor(), bufferSize - writer.GetPosition(), &written);
		writer.Skip(written);
	};
	writer.WriteFrame(Tag, HeaderSize, total);
	writer.WriteUInt32(refId);
	for (const LVObject *pTemplate : {static_cast<const LVObject *>(keypointTemplate),
			 static_cast<const LVObject *>(edgeTemplate), static_cast<const LVObject *>(textureTemplate)})
	{
		writer.WriteUInt8(pTemplate ? 1 : 0);
		if (pTemplate) writeObject(*pTemplate);
	}
	writer.WriteUInt8(static_cast<NByte>(hasGeometry));
	writeObject(*outline);
	// Written even without geometry, as zeros, so the block keeps its fixed length.
	for (int index : storedGeometryOrder) writer.WriteDouble(hasGeometry ? geometry[index] : 0.0);
	const NInt32 count = crossRows.GetLength();
	writer.WriteUInt32(static_cast<NUInt32>(count));
	for (NInt32 i = 0; i < count; i++) writer.WriteDouble(crossRows.Score(i));
	for (NInt32 i = 0; i < count; i++) writer.WriteUInt32(crossRows.Applied(i));
	for (NInt32 i = 0; i < count; i++) writer.WriteUInt32(crossRows.Flag(i));
	LVFinishSave(writer, total, pSize);
}

void LVNode::Load(const void *pBuffer, NSizeType bufferSize, NUInt32 *pSize)
{
	Reset();
	try
	{
		if (!pBuffer) ThrowArgumentNullException(u"pBuffer");
		if (!pSize) ThrowArgumentNullException(u"pSize");
		if (bufferSize < MinimumBlobSize) LVThrowEngineError();
		const auto *pBytes = static_cast<const NByte *>(pBuffer);
		const auto &tag = *static_cast<const LVTypeTag *>(pBuffer);
		if (LVTagHasLetters(tag, "SNO"))
		{
			// Just the major version, the high four bits, has to match: 0x21 is read like 0x20,
			// 0x30 is refused.
			if ((tag.version >> 4) != (Tag.version >> 4)) throw new NFileFormatException();
			ReadV2(pBytes, bufferSize, pSize);
		}
		else
			ReadLegacy(pBytes, bufferSize, pSize);
	}
	catch (...)
	{
		Reset();
		throw;
	}
}

template <typename TTemplate>
void LVNode::ReadTemplate(LVBlobReader &reader, NUInt32 total, TTemplate **ppTemplate)
{
	if (reader.GetPosition() >= total) throw new NFileFormatException();
	if (!reader.ReadUInt8()) return;
	if constexpr (std::is_abstract_v<TTemplate>)
	{
		// No reader of this kind of template is built in: the blob cannot be
		// taken apart past it.
		throw new NFileFormatException();
	}
	else
	{
		*ppTemplate = LVNew<TTemplate>();
		// The template is already in its field, so if its Load throws, the Reset in the node's
		// Load frees it.
		NUInt32 consumed = 0;
		(*ppTemplate)->Load(reader.GetCursor(), reader.GetRemaining(), &consumed);
		reader.Skip(consumed);
	}
}

void LVNode::ReadOutline(LVBlobReader &reader)
{
	// Held locally until its blob has been read and skipped; a throw frees it here and outline
	// stays null.
	std::unique_ptr<LVShape> shape(new LVShape());
	NUInt32 consumed = 0;
	shape->Load(reader.GetCursor(), reader.GetRemaining(), &consumed);
	reader.Skip(consumed);
	outline = shape.release();
}

void LVNode::ReadGeometry(LVBlobReader &reader)
{
	for (int index : storedGeometryOrder) geometry[index] = reader.ReadDouble();
}

void LVNode::ReadV2(const NByte *pBytes, NSizeType bufferSize, NUInt32 *pSize)
{
	if (bufferSize < HeaderSize) throw new NEndOfStreamException();
	LVBlobReader reader(pBytes, bufferSize);
	const LVBlobFrame frame = reader.ReadFrame();
	if (frame.headerSize < HeaderSize) throw new NFileFormatException();
	if (bufferSize < frame.headerSize) throw new NEndOfStreamException();
	const NUInt32 total = frame.totalSize;
	if (total < HeaderSize + 1) throw new NFileFormatException();
	if (total > bufferSize) throw new NEndOfStreamException();
	refId = reader.ReadUInt32();
	ReadTemplate(reader, total, &keypointTemplate);
	ReadTemplate(reader, total, &edgeTemplate);
	ReadTemplate(reader, total, &textureTemplate);
	hasGeometry = reader.ReadUInt8();
	ReadOutline(reader);
	// The reader spans the whole buffer, so a template or the outline may have run past this
	// node's total; that is caught here, before the geometry is read.
	const NUInt64 rowsStart = reader.GetPosition() + GeometryBytes + 4;
	if (rowsStart > total) throw new NFileFormatException();
	ReadGeometry(reader);
	const NUInt32 count = reader.ReadUInt32();
	// RowEntryBytes is 64 bits wide, so a huge count cannot wrap and slip under the total.
	if (rowsStart + RowEntryBytes * count > total) throw new NFileFormatException();
	// Bounded by the total above, so the count fits an index.
	const auto n = static_cast<NInt32>(count);
	crossRows.Resize(n);
	for (NInt32 i = 0; i < n; i++) crossRows.Score(i) = reader.ReadDouble();
	for (NInt32 i = 0; i < n; i++) crossRows.Applied(i) = reader.ReadUInt32();
	for (NInt32 i = 0; i < n; i++) crossRows.Flag(i) = reader.ReadUInt32();
	*pSize = total;
}

void LVNode::ReadLegacy(const NByte *pBytes, NSizeType bufferSize, NUInt32 *pSize)
{
	if (bufferSize <= 8) throw new NEndOfStreamException();
	LVBlobReader reader(pBytes, bufferSize);
	const NUInt32 total = reader.ReadUInt32();
	if (bufferSize < total) throw new NEndOfStreamException();
	if (total <= 8) throw new NFileFormatException();
	refId = reader.ReadUInt32();
	ReadTemplate(reader, total, &keypointTemplate);
	ReadTemplate(reader, total, &textureTemplate);
	hasGeometry = reader.ReadUInt8();
	ReadOutline(reader);
	// With no rows behind it, the geometry has to end exactly at the total. Without templates and
	// with a tagged four-point outline that is 11 + 102 + 40 = 153.
	if (reader.GetPosition() + GeometryBytes != total) throw new NFileFormatException();
	ReadGeometry(reader);
	*pSize = total;
}

}
