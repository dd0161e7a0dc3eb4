#ifndef LV_OBJECT_HPP_INCLUDED
#define LV_OBJECT_HPP_INCLUDED

// The base of every engine object that is stored, exchanged between the
// engine's stages or reached through an abstract interface.  Each concrete
// class points its object at one static 4-byte tag: three letters naming the
// class and a version byte (high nibble major, low nibble minor).  The
// class of an object is told by the letters alone.

#include <NTypes.h>

namespace Tessivar::Lumivane::Internal
{

struct LVTypeTag
{
	char letters[3];
	NByte version;
};

// The tag of a class of version major.minor.
constexpr LVTypeTag LVMakeTag(char a, char b, char c, NByte major, NByte minor)
{
	return LVTypeTag{{a, b, c}, static_cast<NByte>((major << 4) | (minor & 0x0F))};
}

// Whether tag carries these three letters (the version plays no part).
bool LVTagHasLetters(const LVTypeTag &tag, const char *szLetters) noexcept;

class LVObject
{
public:
	LVObject(const LVObject &) = delete;
	LVObject &operator=(const LVObject &) = delete;
	virtual ~LVObject() = default;

	// The three letters as a 32-bit value (first letter lowest) and the
	// version byte.
	virtual void GetTypeId(NUInt32 *pTypeID) const final;
	virtual void GetVersion(NByte *pVersion) const final;

	// Replaces the content with the blob at pBuffer, of which bufferSize
	// bytes may be read; *pSize = the bytes the blob took.
	virtual void Load(const void *pBuffer, NSizeType bufferSize, NUInt32 *pSize) = 0;
	// Writes the blob; *pSize = the bytes written (what GetSize gives).
	virtual void Save(void *pBuffer, NSizeType bufferSize, NUInt32 *pSize) const = 0;
	virtual void GetSize(NUInt32 *pSize) const = 0;

	const LVTypeTag &GetTypeTag() const noexcept { return *pTypeTag_; }
	bool HasLetters(const char *szLetters) const noexcept { return LVTagHasLetters(*pTypeTag_, szLetters); }

protected:
	explicit LVObject(const LVTypeTag *pTypeTag) noexcept : pTypeTag_(pTypeTag) {}

private:
	const LVTypeTag *pTypeTag_;
};

// Engine objects without a blob (extractors, matchers, matching details,
// media): nothing calls their blob operations, which change nothing and
// report an empty blob.
class LVObjectWithoutBlob : public LVObject
{
public:
	void Load(const void *pBuffer, NSizeType bufferSize, NUInt32 *pSize) final;
	void Save(void *pBuffer, NSizeType bufferSize, NUInt32 *pSize) const final;
	void GetSize(NUInt32 *pSize) const final;

protected:
	using LVObject::LVObject;
};

}

#endif
