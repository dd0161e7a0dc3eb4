#ifndef N_VIDEO_FRAME_CURSOR_H_INCLUDED
#define N_VIDEO_FRAME_CURSOR_H_INCLUDED

// Which picture of a file a video reader's frame i is, and where the
// reader stands among the pictures.  Frame i stands at the target time
// first + i * duration (first: the first picture's time) and is the
// picture on screen there, each picture counting from half a frame
// duration (truncated) before its start: the last picture that starts at
// or before target + duration / 2.  Across a gap in the times that is
// the picture before the gap, held; where pictures come faster than the
// rate, those between two targets are passed over; the last picture stays
// to the end.  A picture without a time (the last ones of a file that
// stores decode times only) starts where the one before it ends.  The
// answer depends on the file alone: reading on from the frame before and
// seeking give the same picture, on both paths.

#include <NMediaReader.h>

// A picture read: its start and end in the media reader's time, and the
// image while the cursor still holds it (NULL once handed out).
struct VideoFramePicture
{
	HNImage hImage;
	NLong start;
	NLong end;
};

// Zero-filled it stands nowhere: the object system zero-fills the
// instance it lives in.  The media reader is borrowed.
struct VideoFrameCursor
{
	NLong firstTime; // frame 0's target
	NLong length; // the media reader's
	NInt32 frameDuration; // 100-ns units, never 0
	NInt32 frameCount; // the file's frame slots
	// shown, and next once read, are the last pictures the media reader
	// handed out, in its order.
	NBool placed;
	NBool nextRead;
	VideoFramePicture shown;
	// The picture after shown; no image once read: the file ended there.
	VideoFramePicture next;
};

// The frames a file of that length has: the targets (from frame 0's, the
// first picture's time) that lie before the length less half a frame
// duration, as many as the pictures of a file of constant rate whose
// length is rounded either way (container times kept in milliseconds).
NInt32 VideoFrameCountOf(NLong length, NInt32 frameDuration) noexcept;

// Reads the first picture of a started media reader of that length and
// frame duration: frame 0 stands at its time (0 when it has none), and
// the cursor there.  The frames are the pictures' frame slots, counted
// from picturesStart (where the video stream starts in the length's time,
// the media reader's GetPicturesStart; from 0 where it is not known) to
// the length, whatever sound comes before the first picture.  The slots
// are counted in the length's time and frame 0 stands in the pictures':
// where the container keeps decode times only (AVI), the first picture is
// shown as many frames after the stream's start as the decoder holds back,
// and so is the last one after the length.
NResult VideoFrameCursorStart(VideoFrameCursor &cursor, HNMediaReader hMediaReader, NLong length,
	NLong picturesStart, NInt32 frameDuration) noexcept;

// Frame frameIndex (checked by the caller against the count) as a new image
// in *phFrame; NULL only where the media reader gives no picture.  Reads on
// where the media reader stands within half a frame duration of the target
// or holds the picture (no seek while frames are read in order); seeks
// otherwise, and further back while the first picture after the seek starts
// after the frame's picture would.
NResult VideoFrameCursorRead(VideoFrameCursor &cursor, HNMediaReader hMediaReader, NInt frameIndex,
	HNImage *phFrame) noexcept;

// Frees the pictures held; the cursor then stands nowhere.
void VideoFrameCursorClear(VideoFrameCursor &cursor) noexcept;

#endif
