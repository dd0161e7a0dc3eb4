#include "api/VideoFrameCursor.h"

#include <NCheck.h>

#include <cstdint>

namespace
{

NLong HalfDuration(const VideoFrameCursor &cursor) noexcept
{
	return cursor.frameDuration / 2;
}

void Drop(VideoFramePicture &picture) noexcept
{
	NObjectFree(picture.hImage);
	picture = {};
}

// The next picture the media reader hands out, or none at the end.  One
// without a time starts where the picture before it (previousEnd) ended.
NResult ReadPicture(const VideoFrameCursor &cursor, HNMediaReader hMediaReader, NLong previousEnd,
	VideoFramePicture &picture) noexcept
{
	picture = {};
	NLong time = -1, duration = 0;
	N_CHECK(NMediaReaderReadImage(hMediaReader, &time, &duration, &picture.hImage));
	picture.start = time != -1 ? time : previousEnd;
	if (picture.start != -1) picture.end = picture.start + (duration > 0 ? duration : cursor.frameDuration);
	else picture.end = -1;
	return N_OK;
}

// Moves the media reader to time and has it run.  A reader that came to
// the end stopped, and a seek alone leaves it standing.
NResult SeekTo(HNMediaReader hMediaReader, NLong time) noexcept
{
	N_CHECK(NMediaReaderSetPosition(hMediaReader, time));
	NInt state = 0;
	N_CHECK(NMediaReaderGetState(hMediaReader, &state));
	if (state == 0) N_CHECK(NMediaReaderStart(hMediaReader));
	return N_OK;
}

// Places shown at the last picture that starts at or before windowEnd, or
// at the first picture of the file where none does.  After a seek to t the
// first picture is the one at or just after t: when that one starts after
// windowEnd (a gap, a picture dropped) or has no time, the one sought lies
// before t, and the seek goes back one frame duration, then twice as far
// each time, down to the start of the file.
NResult Place(VideoFrameCursor &cursor, HNMediaReader hMediaReader, NLong target, NLong windowEnd) noexcept
{
	VideoFrameCursorClear(cursor);
	NLong back = 0;
	for (;;)
	{
		NLong position = target - HalfDuration(cursor) - back;
		if (position >= cursor.length) position = cursor.length - 1;
		if (position < 0) position = 0;
		N_CHECK(SeekTo(hMediaReader, position));
		VideoFramePicture first{};
		N_CHECK(ReadPicture(cursor, hMediaReader, -1, first));
		if (first.hImage && first.start != -1 && first.start <= windowEnd)
		{
			cursor.shown = first;
			break;
		}
		if (position == 0)
		{
			// The file's first picture, which frame 0 is.
			if (!first.hImage) return N_OK;
			if (first.start == -1) first = {first.hImage, cursor.firstTime, cursor.firstTime + cursor.frameDuration};
			cursor.shown = first;
			break;
		}
		Drop(first);
		back = back ? (back > INT64_MAX / 4 ? INT64_MAX / 2 : back * 2) : cursor.frameDuration;
	}
	cursor.placed = NTrue;
	return N_OK;
}

// Reads on while the next picture starts at or before windowEnd.  Where
// the read after the picture shown fails (a file cut short after it, a
// picture of another size), the pictures end there: the one shown is still
// the frame's while it lasts past the window, and a frame past it reads
// again and fails so.
NResult ReadOn(VideoFrameCursor &cursor, HNMediaReader hMediaReader, NLong windowEnd) noexcept
{
	for (;;)
	{
		if (!cursor.nextRead)
		{
			const NResult read = ReadPicture(cursor, hMediaReader, cursor.shown.end, cursor.next);
			if (read < 0)
			{
				if (cursor.shown.end == -1 || windowEnd >= cursor.shown.end) return read;
				NErrorClear();
				return N_OK;
			}
			cursor.nextRead = NTrue;
		}
		if (!cursor.next.hImage || cursor.next.start > windowEnd) return N_OK;
		Drop(cursor.shown);
		cursor.shown = cursor.next;
		cursor.next = {};
		cursor.nextRead = NFalse;
	}
}

// Whether frame i can be read from where the cursor stands: its picture
// is not behind the one shown, and the media reader's position (the next
// picture) lies within half a duration of the target or past its window,
// so that at most a few pictures are read on.
bool ReadsOn(const VideoFrameCursor &cursor, NLong target, NLong windowEnd) noexcept
{
	if (!cursor.placed || cursor.shown.start > windowEnd) return false;
	const NLong position = cursor.nextRead && cursor.next.hImage ? cursor.next.start : cursor.shown.end;
	return position >= target - HalfDuration(cursor);
}

// Whether the picture shown is the next frame's too, so that handing it
// out now would mean reading it again.
bool ShownAgainNext(const VideoFrameCursor &cursor, NInt frameIndex, NLong windowEnd) noexcept
{
	if (frameIndex >= cursor.frameCount - 1) return false;
	return !cursor.next.hImage || cursor.next.start > windowEnd + cursor.frameDuration;
}

NResult ReadFrame(VideoFrameCursor &cursor, HNMediaReader hMediaReader, NInt frameIndex, HNImage *phFrame) noexcept
{
	const NLong target = cursor.firstTime + NLong(frameIndex) * cursor.frameDuration;
	const NLong windowEnd = target + HalfDuration(cursor);
	if (!ReadsOn(cursor, target, windowEnd))
	{
		N_CHECK(Place(cursor, hMediaReader, target, windowEnd));
		if (!cursor.placed) return N_OK;
	}
	N_CHECK(ReadOn(cursor, hMediaReader, windowEnd));
	if (!cursor.shown.hImage)
	{
		// Handed out already (the same frame asked for again): read again.
		N_CHECK(Place(cursor, hMediaReader, target, windowEnd));
		N_CHECK(ReadOn(cursor, hMediaReader, windowEnd));
	}
	if (ShownAgainNext(cursor, frameIndex, windowEnd)) return NImageClone(cursor.shown.hImage, phFrame);
	*phFrame = cursor.shown.hImage;
	cursor.shown.hImage = nullptr;
	return N_OK;
}

} // namespace

NInt32 VideoFrameCountOf(NLong length, NInt32 frameDuration) noexcept
{
	const NLong half = frameDuration / 2;
	if (length <= half) return 0;
	const NLong count = (length - half - 1) / frameDuration + 1;
	return static_cast<NInt32>(count > INT32_MAX ? INT32_MAX : count);
}

NResult VideoFrameCursorStart(VideoFrameCursor &cursor, HNMediaReader hMediaReader, NLong length,
	NLong picturesStart, NInt32 frameDuration) noexcept
{
	VideoFrameCursorClear(cursor);
	cursor.length = length;
	cursor.frameDuration = frameDuration;
	cursor.frameCount = VideoFrameCountOf(picturesStart > 0 && picturesStart < length ? length - picturesStart : length,
		frameDuration);
	VideoFramePicture first{};
	N_CHECK(ReadPicture(cursor, hMediaReader, -1, first));
	cursor.firstTime = first.start > 0 ? first.start : 0;
	if (!first.hImage) return N_OK;
	if (first.start == -1) first = {first.hImage, cursor.firstTime, cursor.firstTime + cursor.frameDuration};
	cursor.shown = first;
	cursor.placed = NTrue;
	return N_OK;
}

NResult VideoFrameCursorRead(VideoFrameCursor &cursor, HNMediaReader hMediaReader, NInt frameIndex,
	HNImage *phFrame) noexcept
{
	const NResult result = ReadFrame(cursor, hMediaReader, frameIndex, phFrame);
	// Where a failed read left the media reader is not known.
	if (result < 0) VideoFrameCursorClear(cursor);
	return result;
}

void VideoFrameCursorClear(VideoFrameCursor &cursor) noexcept
{
	Drop(cursor.shown);
	Drop(cursor.next);
	cursor.placed = NFalse;
	cursor.nextRead = NFalse;
}
