#ifndef LV_OBJECT_H_INCLUDED
#define LV_OBJECT_H_INCLUDED

// The base of the engine's stored objects.  Each concrete class points its
// object at one static 4-byte tag: three letters naming the class and a
// version byte (high four bits major, low four bits minor).  Every blob
// opens with that tag, a u16 header size and a u32 total size that counts
// the whole blob; all fields are little endian.

#include <NTypes.h>

namespace Tessivar::Lumivane::Internal
{

struct LVTypeTag
{
	char letters[3];
	NByte version;
};

constexpr LVTypeTag LVMakeTag(char a, char b, char c, NByte major, NByte minor)
{
	return LVTypeTag{{a, b, c}, static_cast<NByte>((major << 4) | (minor & 0x0F))};
}

class LVObject
{
public:
	LVObject(const LVObject &) = delete;
	LVObject &operator=(const LVObject &) = delete;
	virtual ~LVObject() = default;

	// Check their pointer and report nothing: callers read the tag itself.
	virtual void GetTypeId(NUInt32 *pTypeID) const final;
	virtual void GetVersion(NByte *pVersion) const final;

	// Replaces the object's content with the blob at the start of pBuffer,
	// of which bufferSize bytes may be read; *pSize = the bytes it took.
	virtual void Load(const void *pBuffer, NSizeType bufferSize, NUInt32 *pSize) = 0;
	// Writes the blob; *pSize = the bytes written.
	virtual void Save(void *pBuffer, NSizeType bufferSize, NUInt32 *pSize) const = 0;
	// The number of bytes Save writes.
	virtual void GetSize(NUInt32 *pSize) const = 0;

	const LVTypeTag &GetTypeTag() const noexcept { return *pTypeTag_; }

protected:
	explicit LVObject(const LVTypeTag *pTypeTag) noexcept : pTypeTag_(pTypeTag) {}

private:
	const LVTypeTag *pTypeTag_;
};

}

#endif
