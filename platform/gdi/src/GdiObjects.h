#ifndef N_GDI_OBJECTS_H_INCLUDED
#define N_GDI_OBJECTS_H_INCLUDED

// The objects behind the handles and the set of live ones, so that every
// call can tell a handle it made from a stale or foreign pointer.

#include <NPlatformGdi.h>

#include <memory>
#include <mutex>
#include <vector>

struct NGdiObject
{
	bool dibSection = false;
	BITMAP bitmap{};
	BITMAPINFOHEADER header{}; // DIB sections only
	DWORD masks[3] = {};
	std::vector<RGBQUAD> colours;
	std::unique_ptr<uint8_t[]> bits;
	size_t bitsSize = 0;
	HDC selectedInto = nullptr;
};

struct NGdiDeviceContext
{
	// What a fresh memory context holds before a bitmap is selected: a 1 x 1
	// monochrome bitmap of its own.
	NGdiObject defaultBitmap;
	HGDIOBJ selected = nullptr;
};

namespace NGdi
{

// Every call that touches live objects holds this lock.
std::unique_lock<std::mutex> Lock();

// Registration of live handles; each returns false for an unknown one.
void AddObject(NGdiObject *object);
bool IsObject(const void *handle);
void RemoveObject(NGdiObject *object);
void AddDc(NGdiDeviceContext *dc);
bool IsDc(const void *handle);
void RemoveDc(NGdiDeviceContext *dc);

template <typename T>
T Fail(DWORD error, T result) noexcept
{
	SetLastError(error);
	return result;
}

}

#endif
