/*
 * Keeps a model's nodes and its associative memory in step and converts them to and from a blob. A
 * node and its memory entries are tied by the reference id, so adding and removing have to look
 * after both. Load empties the model, chooses the tagged or the older form by the first bytes, and
 * both forms go through ReadContent for nodes and memory. Save sizes the blob with GetSize first,
 * and Clone is a save followed by a load into a new model.
 */
#include "models/LVModel.h"

#include <NExceptions.hpp>
#include <memory>

#include "shapes/LVShape.h"

namespace Tessivar::Lumivane::Internal
{

using IO::NEndOfStreamException;
using IO::NFileFormatException;
using Tessivar::Internal::Check;

LVModel::LVModel() : NNativeObject(LVModelTypeOf()), LVObject(&Tag)
{
	memory.Create(0);
	memory.Reset(MemorySide, MemorySide, 0);
}

LVModel::~LVModel()
{
	for (NInt32 i = 0; i < nodes.count; i++) nodes[i]->Reset();
}

bool LVModel::IsLocked()
{
	HNObject hOwner = nullptr;
	Check(NObjectGetOwner(GetHandle(), &hOwner));
	return hOwner != nullptr;
}

void LVModel::CheckUnlocked()
{
	if (IsLocked()) ThrowInvalidOperationException(u"Model is locked");
}

void LVModel::AddNode(FtrTemplateNMSF *pKeypointTemplate, IFtrTemplate *pEdgeTemplate,
	IFtrTemplate *pTextureTemplate, NUInt32 hasGeometry, LVShape *pShape, const double *geometry)
{
	// The model owns what it was given from here on, added or not.
	LVNode given;
	given.keypointTemplate = pKeypointTemplate;
	given.edgeTemplate = pEdgeTemplate;
	given.textureTemplate = pTextureTemplate;
	given.outline = pShape;
	// The checks run only after given holds the pointers, so a locked model or a null argument
	// still frees what was passed in.
	CheckUnlocked();
	if (!pShape) ThrowArgumentNullException(u"pShape");
	if (!geometry) ThrowArgumentNullException(u"geometry");
	try
	{
		LVNode *pNode = nullptr;
		nodes.Add(&pNode);
		pNode->Reset();
		pNode->refId = nextRefId;
		// Swapping leaves given with the pointers of the freshly reset node, so each template has
		// one owner whether or not a later step throws.
		std::swap(pNode->keypointTemplate, given.keypointTemplate);
		std::swap(pNode->edgeTemplate, given.edgeTemplate);
		std::swap(pNode->textureTemplate, given.textureTemplate);
		std::swap(pNode->outline, given.outline);
		pNode->hasGeometry = hasGeometry;
		std::copy(geometry, geometry + 5, pNode->geometry);
		// The new node's rows are sized too. ReadContent accepts only rows of length 0 or the node
		// count.
		for (NInt32 i = 0; i < nodes.count; i++) nodes[i]->crossRows.Resize(nodes.count);
	}
	catch (...)
	{
		// nextRefId has not advanced yet, so the next node added would get this id and inherit
		// entries left in the memory.
		if (hasGeometry) ForgetMemoryEntries(static_cast<NInt32>(nextRefId));
		throw;
	}
	// RemoveNode does not lower the counter, so a removed node's id is not given out again until
	// the model is emptied or loaded.
	nextRefId++;
	isGeneralized = 0;
}

void LVModel::RemoveNode(NUInt32 id)
{
	CheckUnlocked();
	bool found = false;
	for (NInt32 i = 0; i < nodes.count; i++)
	{
		if (nodes[i]->refId != id) continue;
		nodes.RemoveAt(i);
		const NInt32 memoryId = static_cast<NInt32>(id);
		// The entries go with the node; otherwise the memory would still hold an id that no node
		// has.
		memory.RemoveWithId(&memoryId);
		found = true;
		break;
	}
	isGeneralized = 0;
	if (!found) ThrowArgumentException(u"id");
}

IModelNodeAccess *LVModel::GetNode(NInt32 index) const
{
	if (index < 0 || index >= nodes.count) ThrowArgumentOutOfRangeException(u"index", u"index is out of range");
	return nodes[index];
}

void LVModel::ForgetMemoryEntries(NInt32 id) noexcept
{
	// Runs while another failure is on its way: that one is reported.
	try
	{
		memory.RemoveWithId(&id);
	}
	catch (NException *pException)
	{
		// These exceptions are thrown as pointers, so whoever swallows one has to delete it.
		delete pException;
	}
	catch (...)
	{
	}
}

// Does not check the lock itself: Clear and Load do that before calling it.
void LVModel::Empty()
{
	for (NInt32 i = 0; i < nodes.count; i++) nodes[i]->Reset();
	nodes.Clear();
	memory.Reset(MemorySide, MemorySide, 0);
	generalizationScore = 0.0f;
	nextRefId = 0;
	isGeneralized = 0;
	pairCount = 0;
}

void LVModel::Clear()
{
	CheckUnlocked();
	Empty();
}

Tessivar::NObject *LVModel::Clone()
{
	NUInt32 size = 0;
	GetSize(&size);
	std::vector<NByte> bytes(size);
	NUInt32 written = 0;
	Save(bytes.data(), bytes.size(), &written);
	// Held by unique_ptr until the load succeeds, so a throwing Load does not leak the new model.
	std::unique_ptr<LVModel> clone(new LVModel());
	NUInt32 read = 0;
	clone->Load(bytes.data(), bytes.size(), &read);
	return clone.release();
}

void LVModel::GetSize(NUInt32 *pSize) const
{
	if (!pSize) ThrowArgumentNullException(u"pSize");
	// Summed in 64 bits so that the limit check below sees the true size before it is narrowed;
	// the 4 is the length field in front of the memory blob.
	NUInt64 size = HeaderSize + 4 + static_cast<NUInt64>(memory.GetSize());
	for (NInt32 i = 0; i < nodes.count; i++)
	{
		NUInt32 nodeSize = 0;
		nodes[i]->GetSize(&nodeSize);
		size += nodeSize;
	}
	if (size > N_UINT32_MAX) throw new NOverflowException();
	*pSize = static_cast<NUInt32>(size);
}

void LVModel::Save(void *pBuffer, NSizeType bufferSize, NUInt32 *pSize) const
{
	if (!pBuffer) ThrowArgumentNullException(u"pBuffer");
	if (!pSize) ThrowArgumentNullException(u"pSize");
	NUInt32 total = 0;
	GetSize(&total);
	LVCheckSaveArguments(pBuffer, bufferSize, pSize, total);
	LVBlobWriter writer(pBuffer, total);
	writer.WriteFrame(Tag, HeaderSize, total);
	writer.WriteUInt32(static_cast<NUInt32>(nodes.count));
	writer.WriteUInt32(nextRefId);
	writer.WriteUInt8(static_cast<NByte>(isGeneralized));
	writer.WriteFloat(generalizationScore);
	writer.WriteUInt32(pairCount);
	for (NInt32 i = 0; i < nodes.count; i++)
	{
		NUInt32 written = 0;
		nodes[i]->Save(writer.GetCursor(), bufferSize - writer.GetPosition(), &written);
		writer.Skip(written);
	}
	writer.WriteUInt32(memory.GetSize());
	NUInt32 written = 0;
	memory.Save(writer.GetCursor(), bufferSize - writer.GetPosition(), &written);
	writer.Skip(written);
	LVFinishSave(writer, total, pSize);
}

void LVModel::Load(const void *pBuffer, NSizeType bufferSize, NUInt32 *pSize)
{
	CheckUnlocked();
	// Stands after the lock check and outside the try block: a locked model keeps its content,
	// while any later failure, even a null buffer, leaves an empty model.
	Empty();
	try
	{
		if (!pBuffer) ThrowArgumentNullException(u"pBuffer");
		if (!pSize) ThrowArgumentNullException(u"pSize");
		if (bufferSize < LegacyHeaderSize) LVThrowEngineError();
		const auto *pBytes = static_cast<const NByte *>(pBuffer);
		const auto &tag = *static_cast<const LVTypeTag *>(pBuffer);
		if (LVTagHasLetters(tag, "SMO"))
		{
			// Only the high four bits of the version have to match; a blob that differs in the low
			// four is still read.
			if ((tag.version >> 4) != (Tag.version >> 4)) throw new NFileFormatException();
			ReadV2(pBytes, bufferSize, pSize);
		}
		else
			ReadLegacy(pBytes, bufferSize, pSize);
	}
	catch (...)
	{
		Empty();
		throw;
	}
}

void LVModel::ReadV2(const NByte *pBytes, NSizeType bufferSize, NUInt32 *pSize)
{
	if (bufferSize < HeaderSize) throw new NEndOfStreamException();
	LVBlobReader reader(pBytes, bufferSize);
	const LVBlobFrame frame = reader.ReadFrame();
	if (frame.headerSize < HeaderSize) throw new NFileFormatException();
	if (bufferSize < frame.headerSize) throw new NEndOfStreamException();
	const NUInt32 nodeCount = reader.ReadUInt32();
	const NUInt32 refId = reader.ReadUInt32();
	const NUInt32 generalized = reader.ReadUInt8();
	const float score = reader.ReadFloat();
	const NUInt32 pairs = reader.ReadUInt32();
	// A total beyond the buffer means missing bytes and is reported as end of stream. A longer
	// buffer is fine, since *pSize tells the caller where the blob ended.
	if (frame.totalSize > bufferSize) throw new NEndOfStreamException();
	if (frame.totalSize < HeaderSize) throw new NFileFormatException();
	ReadContent(reader, frame.totalSize, nodeCount, pSize);
	nextRefId = refId;
	isGeneralized = generalized;
	generalizationScore = score;
	pairCount = pairs;
}

void LVModel::ReadLegacy(const NByte *pBytes, NSizeType bufferSize, NUInt32 *pSize)
{
	if (bufferSize < LegacyHeaderSize) throw new NEndOfStreamException();
	LVBlobReader reader(pBytes, bufferSize);
	const NUInt32 total = reader.ReadUInt32();
	const NUInt32 nodeCount = reader.ReadUInt32();
	const NUInt32 refId = reader.ReadUInt32();
	if (total > bufferSize) throw new NEndOfStreamException();
	if (total < LegacyHeaderSize) throw new NFileFormatException();
	// This form stores no generalisation summary, so those fields keep the zeros set by Empty.
	ReadContent(reader, total, nodeCount, pSize);
	nextRefId = refId;
}

void LVModel::ReadContent(LVBlobReader &reader, NUInt32 total, NUInt32 nodeCount, NUInt32 *pSize)
{
	// Node indices are signed 32-bit, so a count with the top bit set would turn negative.
	if (nodeCount & 0x80000000u) throw new NFileFormatException();
	// A count the bytes cannot hold is refused before anything is made for
	// it; nodes are then made one by one as they load.
	if (nodeCount > (total - reader.GetPosition()) / LVNode::MinimumBlobSize) throw new NFileFormatException();
	for (NUInt32 i = 0; i < nodeCount; i++)
	{
		nodes.Resize(static_cast<NInt32>(i + 1));
		NUInt32 consumed = 0;
		nodes[static_cast<NInt32>(i)]->Load(reader.GetCursor(), reader.GetRemaining(), &consumed);
		// The node was given the whole remaining buffer, which may reach past this blob, so what
		// it consumed is checked against total afterwards.
		if (consumed > total - reader.GetPosition()) throw new NFileFormatException();
		reader.Skip(consumed);
	}
	if (reader.GetPosition() + 4 > total) throw new NFileFormatException();
	// The stored length is read only to move past it. The reader advances by what memory.Load
	// consumed, and the blob must then end exactly at total.
	reader.ReadUInt32();
	NUInt32 consumed = 0;
	memory.Load(reader.GetCursor(), reader.GetRemaining(), &consumed);
	reader.Skip(consumed);
	if (reader.GetPosition() != total) throw new NFileFormatException();
	// Generalisation and node removal index every node's rows by node index.
	for (NUInt32 i = 0; i < nodeCount; i++)
	{
		// With three nodes, lengths 0 and 3 pass and 2 is refused.
		const auto rows = static_cast<NUInt32>(nodes[static_cast<NInt32>(i)]->crossRows.GetLength());
		if (rows != 0 && rows != nodeCount) throw new NFileFormatException();
	}
	*pSize = total;
}

}
