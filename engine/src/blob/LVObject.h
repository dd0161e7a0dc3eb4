#ifndef LV_OBJECT_H_INCLUDED
#define LV_OBJECT_H_INCLUDED

// The base of the engine's stored objects.  Each concrete class names its
// static 4-byte tag: three letters and a version byte whose high four bits
// are the major and low four bits the minor version.  Every blob opens with
// that tag, a u16 header size and a u32 total size that counts the whole
// blob; all fields are little endian.

#include <NTypes.h>

namespace Tessivar::Lumivane::Internal
{

class LVObject
{
public:
	virtual ~LVObject() = default;

	// Check their pointer and report nothing: callers read the tag itself.
	virtual void GetTypeId(NUInt32 *pTypeID) const;
	virtual void GetVersion(NByte *pVersion) const;

	// Replaces the object's content with the blob at the start of pBuffer
	// and stores the bytes it took, which may be fewer than bufferSize.
	virtual void Load(const void *pBuffer, NSizeType bufferSize, NSizeType *pSize) = 0;
	// Writes the blob and stores the bytes written.
	virtual void Save(void *pBuffer, NSizeType bufferSize, NSizeType *pSize) const = 0;
	// Stores the number of bytes Save writes.
	virtual void GetSize(NSizeType *pSize) const = 0;

	const NByte *GetTag() const noexcept { return pTag_; }

protected:
	explicit LVObject(const NByte *pTag) noexcept : pTag_(pTag) {}
	LVObject(const LVObject &) = default;
	LVObject &operator=(const LVObject &) = default;

private:
	const NByte *pTag_;
};

}

#endif
