/*
 * Holds a constant table that pairs error codes with English message texts, and hands it out
 * through a single function. The lookup is left to the caller, which gets the address of the first
 * entry and the number of entries. Nothing here changes at run time, so the table needs no lock.
 */
#include "NPlatformMediaFoundation.h"

// The texts of the media framework's errors, read through FormatMessageW.
namespace
{

// The named codes are HRESULTs, which are signed and negative for failures, so they are cast to
// the unsigned DWORD of the entry; the last code is written as an unsigned number and needs no
// cast. Each code should stand here once, since two texts for one code would leave the choice to
// whoever searches the table.
const NMESSAGE_TABLE_ENTRY messages[] = {
	{(DWORD)MF_E_PLATFORM_NOT_INITIALIZED, u"The media platform has not been started."},
	{(DWORD)MF_E_BUFFERTOOSMALL, u"The buffer is too small for the data."},
	{(DWORD)MF_E_INVALIDREQUEST, u"The request is not valid in the object's current state."},
	{(DWORD)MF_E_INVALIDSTREAMNUMBER, u"There is no stream with this number."},
	{(DWORD)MF_E_INVALIDMEDIATYPE, u"The media type is not one this object accepts."},
	{(DWORD)MF_E_NOT_INITIALIZED, u"The object has not been initialized."},
	{(DWORD)MF_E_NO_MORE_TYPES, u"There are no more media types."},
	{(DWORD)MF_E_UNEXPECTED, u"An unexpected error occurred in the media framework."},
	{(DWORD)MF_E_INVALIDTYPE, u"The data of the media type is not valid, not consistent or not supported."},
	{(DWORD)MF_E_INVALID_FILE_FORMAT, u"The file is not in a valid format."},
	{(DWORD)MF_E_INVALIDINDEX, u"The index is out of range."},
	{(DWORD)MF_E_UNSUPPORTED_SCHEME, u"The URL scheme is not supported."},
	{(DWORD)MF_E_UNSUPPORTED_BYTESTREAM_TYPE, u"The byte stream type of the URL is not supported."},
	{(DWORD)MF_E_NOT_FOUND, u"The object was not found."},
	{(DWORD)MF_E_NOT_AVAILABLE, u"The object is not available."},
	{(DWORD)MF_E_NO_CLOCK, u"There is no presentation clock."},
	{(DWORD)MF_E_ATTRIBUTENOTFOUND, u"The attribute was not found."},
	{(DWORD)MF_E_INVALIDTYPE_ATTRIBUTE, u"The attribute is not of this type."},
	{(DWORD)MF_E_NO_EVENTS_AVAILABLE, u"There are no events in the queue."},
	{(DWORD)MF_E_INVALID_STATE_TRANSITION, u"The object cannot change to that state from its current one."},
	{(DWORD)MF_E_END_OF_STREAM, u"The stream has ended."},
	{(DWORD)MF_E_SHUTDOWN, u"The object has been shut down."},
	{(DWORD)MF_E_NOT_PLAYING, u"The presentation is not playing."},
	{(DWORD)MF_E_STREAM_STARVED,
		u"A stream starved while another stream's queued samples went untaken: read the file's streams in time "
		u"order or on separate threads."},
	{(DWORD)MF_E_PICTURE_SIZE_CHANGED,
		u"A picture of the video stream decoded to another size than the stream's: the stream cannot be read past "
		u"it."},
	{(DWORD)MF_E_FILE_DAMAGED,
		u"The file could not be read on: it is damaged, and its streams cannot be read past this point."},
	{(DWORD)MF_E_STREAM_UNDECODABLE,
		u"A packet or picture of the stream could not be decoded or converted: the stream cannot be read past "
		u"it."},
	{(DWORD)MF_E_FILE_CUT_SHORT,
		u"The file is cut short: it ends before all that it says it holds, and its streams cannot be read past its "
		u"end."},
	{(DWORD)MF_E_FILE_EMPTY, u"The file is empty."},
	{(DWORD)MF_E_FILE_IS_FOLDER, u"The file is a folder."},
	{0xC00D36E3u, u"The platform was started with a version it does not support."},
};

}

// The count comes from the size of the array, so a new entry is counted without a change here; the
// 31 entries now give 31. pdwCount must not be null, as it is written unconditionally.
N_WIN_API const NMESSAGE_TABLE_ENTRY *NMessageTable(DWORD *pdwCount) noexcept
{
	*pdwCount = static_cast<DWORD>(sizeof messages / sizeof messages[0]);
	// The array has static storage: the caller must not free it, and the pointer stays good while
	// this module is loaded.
	return messages;
}
