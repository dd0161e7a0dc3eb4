/*
 * Keeps the model's memory as one block of bytes. Reset builds the block for an empty memory, Load
 * replaces it with a stored one, and Save copies it out unchanged. Of a loaded block just the
 * leading total is interpreted.
 */
#include "models/ModelMemory.h"

#include <LVBlob.hpp>
#include <NExceptions.hpp>

namespace Tessivar::Lumivane::Internal
{

namespace
{

constexpr NUInt32 RootRecordSize = 36;
constexpr NUInt32 RootCellBytes = 2;

}

void ModelMemory::Reset(NInt32 width, NInt32 height, NInt32 levels)
{
	(void)levels;
	// 44 + 36 + 2 = 82 bytes; the writes below have to add up to exactly this.
	const NUInt32 total = HeaderSize + RootRecordSize + RootCellBytes;
	std::vector<NByte> bytes(total);
	LVBlobWriter writer(bytes.data(), bytes.size());
	writer.WriteUInt32(total);
	writer.WriteInt32(width);
	writer.WriteInt32(height);
	writer.WriteInt32(4);
	writer.WriteInt32(RootCellBytes);
	writer.WriteUInt16(0); // max level
	writer.WriteUInt16(3); // leaf level
	writer.WriteInt32(1);  // node count
	for (NUInt32 value : {1u, 0u, 0u, 0u}) writer.WriteUInt32(value); // next id, reserved (i64 each)
	writer.WriteUInt32(0); // root: slot count
	for (NUInt32 value : {1u, 0u, 0u, 0u, 0u, 0u, 0u, 0u}) writer.WriteUInt32(value); // id, aux1, aux2, key
	writer.WriteUInt16(0); // the root's one cell
	bytes_ = std::move(bytes);
}

void ModelMemory::RemoveWithId(const NInt32 *pId) noexcept
{
	(void)pId;
}

void ModelMemory::Save(void *pBuffer, NSizeType bufferSize, NUInt32 *pSize) const
{
	LVCheckSaveArguments(pBuffer, bufferSize, pSize, GetSize());
	LVBlobWriter writer(pBuffer, bufferSize);
	writer.WriteBytes(bytes_.data(), bytes_.size());
	LVFinishSave(writer, GetSize(), pSize);
}

void ModelMemory::Load(const void *pBuffer, NSizeType bufferSize, NUInt32 *pSize)
{
	if (!pBuffer) ThrowArgumentNullException(u"pBuffer");
	if (!pSize) ThrowArgumentNullException(u"pSize");
	LVBlobReader reader(pBuffer, bufferSize);
	const NUInt32 total = reader.ReadUInt32();
	// The total has to cover the header and lie within the buffer, as it sets how many bytes are
	// copied. A refused blob leaves the old bytes in place.
	if (total < HeaderSize || total > bufferSize) LVThrowBadBlob();
	const auto *pBytes = static_cast<const NByte *>(pBuffer);
	bytes_.assign(pBytes, pBytes + total);
	*pSize = total;
}

}
