#ifndef MEDIA_SOURCES_HEAP_PEAK_H_INCLUDED
#define MEDIA_SOURCES_HEAP_PEAK_H_INCLUDED

// The most memory the process took on at once while a HeapPeak lived, over
// what it held when the HeapPeak was made: under a sanitizer the heap bytes
// its allocator handed out (every thread's), else the rise of the resident
// high-water mark.

#include <cstddef>
#include <cstdint>

namespace MediaSourceTest
{

class HeapPeak
{
public:
	HeapPeak();
	HeapPeak(const HeapPeak &) = delete;
	HeapPeak &operator=(const HeapPeak &) = delete;
	size_t Bytes() const;

private:
	int64_t start_;
};

}

#endif
