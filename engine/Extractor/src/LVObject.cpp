/*
 * Answers type and version queries from an object's type tag, and gives objects without a blob
 * Load and Save that do nothing and a size of 0.
 */
#include <LVObject.hpp>
#include <NExceptions.hpp>

namespace Tessivar::Lumivane::Internal
{

bool LVTagHasLetters(const LVTypeTag &tag, const char *szLetters) noexcept
{
	return tag.letters[0] == szLetters[0] && tag.letters[1] == szLetters[1] && tag.letters[2] == szLetters[2];
}

void LVObject::GetTypeId(NUInt32 *pTypeID) const
{
	if (!pTypeID) ThrowArgumentNullException(u"pTypeID");
	// The first letter lands in the lowest byte: 'S', 'Q', 'U' gives 0x555153. Casting through
	// NByte keeps a negative char from spreading into the higher bytes.
	const LVTypeTag &tag = *pTypeTag_;
	*pTypeID = static_cast<NUInt32>(static_cast<NByte>(tag.letters[0])) |
		static_cast<NUInt32>(static_cast<NByte>(tag.letters[1])) << 8 |
		static_cast<NUInt32>(static_cast<NByte>(tag.letters[2])) << 16;
}

void LVObject::GetVersion(NByte *pVersion) const
{
	if (!pVersion) ThrowArgumentNullException(u"pVersion");
	*pVersion = pTypeTag_->version;
}

void LVObjectWithoutBlob::Load(const void *, NSizeType, NUInt32 *)
{
}

void LVObjectWithoutBlob::Save(void *, NSizeType, NUInt32 *) const
{
}

void LVObjectWithoutBlob::GetSize(NUInt32 *pSize) const
{
	if (pSize) *pSize = 0;
}

}
