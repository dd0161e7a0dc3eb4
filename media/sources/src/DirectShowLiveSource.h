#ifndef N_DIRECT_SHOW_LIVE_SOURCE_H_INCLUDED
#define N_DIRECT_SHOW_LIVE_SOURCE_H_INCLUDED

#include <NPlatformDirectShow.h>

// What a live source filter tells the graph before it connects renderers:
// whether the picture size is known without receiving video, and a start
// that reads until it is.  Its pictures come on the sender's clock, not the
// graph's: the graph shows each as it comes, and tells the source whether
// the reader paces its samples in real time, so that the source drops (as
// preroll samples) pictures that waited too long.  A source whose stream
// is gone (its server closed it, or fell silent) is made again by the next
// start, as the graph is: a source is never restarted on a dead stream.
struct IDirectShowLiveSource : IUnknown
{
	static constexpr IID iid = {0x89ADE03F, 0x12FE, 0x4E94, {0x9C, 0x47, 0x73, 0xA9, 0x01, 0x3B, 0x10, 0x59}};
	virtual BOOL STDMETHODCALLTYPE IsFormatKnown() = 0;
	// A kit result code.
	virtual NResult STDMETHODCALLTYPE Preroll() = 0;
	virtual void STDMETHODCALLTYPE SetPaced(BOOL paced) = 0;
	// Whether the stream ended with a failure or its server closed it; asked
	// while the source does not stream.
	virtual BOOL STDMETHODCALLTYPE IsStreamGone() = 0;
};

#endif
