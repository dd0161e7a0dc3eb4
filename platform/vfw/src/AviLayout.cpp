// The RIFF AVI 1.0 layout:
//   RIFF 'AVI ' { LIST 'hdrl' { avih, LIST 'strl' { strh, strf } ... },
//                 LIST 'movi' { chunks }, idx1 }
// The headers go out with the first frame (or at closing when none came),
// chunks as they come, and the index and every size that depends on the
// frames when the file closes.  Nothing is written that would take the file
// past its limit, so the file can always be completed.

#include "AviObjects.h"

#include <NPlatformVfwTest.h>

#include <algorithm>
#include <atomic>
#include <new>
#include <unistd.h>

namespace
{

// 2 GiB keeps each size and offset in the file within its 32-bit field.
constexpr uint64_t defaultLimit = uint64_t(1) << 31;
std::atomic<uint64_t> sizeLimit{0};

constexpr DWORD avihSize = 56;
constexpr DWORD strhSize = 56;
constexpr DWORD AVIF_HASINDEX = 0x10;

DWORD FourCc(const char (&text)[5]) noexcept
{
	return mmioFOURCC(text[0], text[1], text[2], text[3]);
}

// RIFF chunks start at even offsets, so a 5-byte chunk takes up 6 bytes while its size field still
// says 5.
uint64_t Padded(uint64_t size) noexcept
{
	return size + (size & 1);
}

// Little-endian record building.
class Bytes
{
public:
	void Put32(DWORD value)
	{
		// Shifting out the low byte first gives the file's byte order whatever the order of the
		// host.
		for (int i = 0; i < 4; i++) data_.push_back(static_cast<BYTE>(value >> (8 * i)));
	}
	void Put16(WORD value)
	{
		data_.push_back(static_cast<BYTE>(value));
		data_.push_back(static_cast<BYTE>(value >> 8));
	}
	void PutFourCc(const char (&text)[5]) { Put32(FourCc(text)); }
	void Put(const std::vector<BYTE> &bytes) { data_.insert(data_.end(), bytes.begin(), bytes.end()); }
	// Opens a list or chunk whose size Close fills in.
	size_t Open(const char (&id)[5])
	{
		PutFourCc(id);
		Put32(0);
		// The result is where the contents start. The size field is the four bytes before it,
		// which is where Close writes.
		return data_.size();
	}
	void Close(size_t start)
	{
		// The size is taken before the padding byte is added, so it leaves the padding out. Inner
		// lists must be closed before outer ones, so that the outer size covers them in full.
		const DWORD size = static_cast<DWORD>(data_.size() - start);
		if (size & 1) data_.push_back(0);
		for (int i = 0; i < 4; i++) data_[start - 4 + i] = static_cast<BYTE>(size >> (8 * i));
	}
	size_t Size() const { return data_.size(); }
	const BYTE *Data() const { return data_.data(); }

private:
	std::vector<BYTE> data_;
};

bool WriteAt(FILE *pStream, uint64_t at, const void *pData, size_t size) noexcept
{
	// The file position is left just behind the written bytes; NAviWriteChunk relies on this to
	// write a frame straight after its chunk header.
	return fseeko(pStream, static_cast<off_t>(at), SEEK_SET) == 0 && fwrite(pData, 1, size, pStream) == size;
}

bool Patch32(FILE *pStream, int64_t at, DWORD value) noexcept
{
	const BYTE bytes[4] = {BYTE(value), BYTE(value >> 8), BYTE(value >> 16), BYTE(value >> 24)};
	// A negative position means the place was never set, and counts as success with nothing
	// written.
	return at < 0 || WriteAt(pStream, static_cast<uint64_t>(at), bytes, 4);
}

// Streams that take part: those whose format is set.
template <typename F>
void ForEachWritten(NAviFile &file, F action)
{
	// Chunk ids are handed out in NAviWriteHeaders, so before that runs this visits no stream.
	for (const auto &stream : file.streams)
		if (stream->chunkId) action(*stream);
}

DWORD MicroSecondsPerFrame(const AVISTREAMINFOW &info) noexcept
{
	// The product is formed in 64 bits so that it cannot overflow. Scale 1 and rate 25 give 40000;
	// scale 1001 and rate 30000 give 33366, rounded down.
	return info.dwRate ? static_cast<DWORD>(uint64_t(info.dwScale) * 1000000u / info.dwRate) : 0;
}

void PutStreamHeader(Bytes &bytes, NAviStream &stream)
{
	const AVISTREAMINFOW &info = stream.info;
	const size_t strl = bytes.Open("LIST");
	bytes.PutFourCc("strl");
	const size_t strh = bytes.Open("strh");
	// The headers are built from file offset 0, so an offset in the buffer is also one in the
	// file. NAviClose patches the length at +32 and the buffer size at +36 from here, so the order
	// and widths of the fields below must not change.
	stream.strhAt = static_cast<int64_t>(strh);
	bytes.Put32(info.fccType);
	bytes.Put32(info.fccHandler);
	bytes.Put32(info.dwFlags);
	bytes.Put16(info.wPriority);
	bytes.Put16(info.wLanguage);
	bytes.Put32(info.dwInitialFrames);
	bytes.Put32(info.dwScale);
	bytes.Put32(info.dwRate);
	bytes.Put32(info.dwStart);
	bytes.Put32(0); // length, patched
	bytes.Put32(info.dwSuggestedBufferSize);
	bytes.Put32(info.dwQuality);
	bytes.Put32(info.dwSampleSize);
	bytes.Put16(static_cast<WORD>(info.rcFrame.left));
	bytes.Put16(static_cast<WORD>(info.rcFrame.top));
	bytes.Put16(static_cast<WORD>(info.rcFrame.right));
	bytes.Put16(static_cast<WORD>(info.rcFrame.bottom));
	bytes.Close(strh);
	const size_t strf = bytes.Open("strf");
	bytes.Put(stream.format);
	bytes.Close(strf);
	bytes.Close(strl);
}

} // namespace

void NVfwTestSetFileSizeLimit(ULONGLONG bytes) noexcept
{
	sizeLimit = bytes;
}

uint64_t NAviFileSizeLimit() noexcept
{
	const uint64_t limit = sizeLimit;
	// The setting can lower the limit but not raise it: 0 and anything from 2 GiB up give the
	// default.
	return limit && limit < defaultLimit ? limit : defaultLimit;
}

HRESULT NAviWriteHeaders(NAviFile &file) noexcept
{
	try
	{
		Bytes bytes;
		const size_t riff = bytes.Open("RIFF");
		bytes.PutFourCc("AVI ");
		const size_t hdrl = bytes.Open("LIST");
		bytes.PutFourCc("hdrl");
		const size_t avih = bytes.Open("avih");
		file.avihAt = static_cast<int64_t>(avih);
		DWORD streams = 0, width = 0, height = 0, microSeconds = 0;
		for (const auto &stream : file.streams)
		{
			// A stream without a format is left out: it keeps chunk id 0 and uses up no number.
			if (stream->format.empty()) continue;
			const bool compressed = reinterpret_cast<const BITMAPINFOHEADER *>(stream->format.data())->biCompression != BI_RGB;
			// Numbers run over the streams that take part. The second of them, if uncompressed,
			// gets "01db"; a compressed one gets "01dc".
			const char digits[3] = {char('0' + streams / 10), char('0' + streams % 10), 0};
			stream->chunkId = mmioFOURCC(digits[0], digits[1], 'd', compressed ? 'c' : 'b');
			// The main header describes the first stream taking part; NAviClose takes the frame
			// count from the same one.
			if (streams++ == 0)
			{
				width = static_cast<DWORD>(stream->info.rcFrame.right - stream->info.rcFrame.left);
				height = static_cast<DWORD>(stream->info.rcFrame.bottom - stream->info.rcFrame.top);
				microSeconds = MicroSecondsPerFrame(stream->info);
			}
		}
		bytes.Put32(microSeconds);
		bytes.Put32(0); // bytes a second, patched
		bytes.Put32(0);
		bytes.Put32(AVIF_HASINDEX);
		bytes.Put32(0); // frames, patched
		bytes.Put32(0);
		bytes.Put32(streams);
		bytes.Put32(0); // suggested buffer size, patched
		bytes.Put32(width);
		bytes.Put32(height);
		for (int i = 0; i < 4; i++) bytes.Put32(0);
		bytes.Close(avih);
		ForEachWritten(file, [&](NAviStream &stream) { PutStreamHeader(bytes, stream); });
		bytes.Close(hdrl);
		// Taken before Open, so it points at the list's "LIST": its size is at +4, its type at +8
		// and the first chunk at +12.
		file.moviAt = static_cast<int64_t>(bytes.Size());
		const size_t movi = bytes.Open("LIST");
		bytes.PutFourCc("movi");
		// This size and the RIFF size are right for a file without frames; NAviClose patches both
		// once the chunks and the index are known.
		bytes.Close(movi);
		bytes.Close(riff);
		if (bytes.Size() > file.limit || !WriteAt(file.pStream, 0, bytes.Data(), bytes.Size())) return AVIERR_FILEWRITE;
		file.end = bytes.Size();
		file.headersWritten = true;
		return AVIERR_OK;
	}
	catch (const std::bad_alloc &)
	{
		return AVIERR_MEMORY;
	}
}

HRESULT NAviWriteChunk(NAviFile &file, NAviStream &stream, const void *pData, DWORD size, DWORD flags) noexcept
{
	if (!file.headersWritten)
	{
		const HRESULT result = NAviWriteHeaders(file);
		if (FAILED(result)) return result;
	}
	if (!stream.chunkId) return AVIERR_UNSUPPORTED;
	// Room is kept for the index as it will be with this chunk: 8 bytes of header and 16 for each
	// entry. With two chunks already written that is 8 + 16 * 3 = 56, so a 5-byte chunk needs 8 +
	// 6 + 56 = 70 bytes beyond the end.
	const uint64_t indexAfter = 8 + 16 * (uint64_t(file.index.size()) + 1);
	if (file.end + 8 + Padded(size) + indexAfter > file.limit) return AVIERR_FILEWRITE;
	try
	{
		// Memory for the entry is obtained before anything is written, so the push_back below
		// cannot throw and a chunk in the file is sure to get its entry.
		file.index.reserve(file.index.size() + 1);
	}
	catch (const std::bad_alloc &)
	{
		return AVIERR_MEMORY;
	}
	const BYTE header[8] = {BYTE(stream.chunkId), BYTE(stream.chunkId >> 8), BYTE(stream.chunkId >> 16),
		BYTE(stream.chunkId >> 24), BYTE(size), BYTE(size >> 8), BYTE(size >> 16), BYTE(size >> 24)};
	const BYTE pad = 0;
	if (!WriteAt(file.pStream, file.end, header, sizeof header) || fwrite(pData, 1, size, file.pStream) != size ||
		((size & 1) && fwrite(&pad, 1, 1, file.pStream) != 1))
	{
		// What was written of the chunk is cut off when the file closes.
		clearerr(file.pStream);
		// end has not moved, so the next chunk is written over the failed one.
		return AVIERR_FILEWRITE;
	}
	// Offsets count from the 'movi' type, 8 bytes into the list, so the first chunk has offset 4.
	// The entry must be made before end moves on.
	file.index.push_back({stream.chunkId, flags & AVIIF_KEYFRAME,
		static_cast<DWORD>(file.end - static_cast<uint64_t>(file.moviAt) - 8), size});
	file.end += 8 + Padded(size);
	stream.length++;
	stream.largestChunk = std::max(stream.largestChunk, size);
	return AVIERR_OK;
}

void NAviClose(NAviFile &file) noexcept
{
	if (!file.pStream) return;
	// When no frame came, the headers are written now, so that an empty recording is still a file
	// with its streams described.
	bool complete = file.headersWritten || SUCCEEDED(NAviWriteHeaders(file));
	if (complete)
	{
		try
		{
			Bytes idx1;
			const size_t at = idx1.Open("idx1");
			for (const NAviIndexEntry &entry : file.index)
			{
				idx1.Put32(entry.chunkId);
				idx1.Put32(entry.flags);
				idx1.Put32(entry.offset);
				idx1.Put32(entry.size);
			}
			idx1.Close(at);
			// Kept before the index is added to end, because the index lies outside the 'movi'
			// list.
			const uint64_t moviEnd = file.end;
			complete = WriteAt(file.pStream, moviEnd, idx1.Data(), idx1.Size());
			file.end += idx1.Size();
			DWORD frames = 0, largest = 0;
			bool first = true;
			ForEachWritten(file, [&](NAviStream &stream) {
				if (first) frames = stream.length;
				first = false;
				// The main header's buffer size includes the 8-byte chunk header; the stream's
				// own, below, counts the data alone.
				largest = std::max(largest, stream.largestChunk + 8);
				complete = complete && Patch32(file.pStream, stream.strhAt + 32, stream.length) &&
					Patch32(file.pStream, stream.strhAt + 36, std::max(stream.info.dwSuggestedBufferSize, stream.largestChunk));
			});
			// The 8 bytes of "LIST" and the size itself are not counted, which gives 4, just the
			// type, for a file without frames.
			const uint64_t moviData = moviEnd - static_cast<uint64_t>(file.moviAt) - 8;
			complete = complete && Patch32(file.pStream, 4, static_cast<DWORD>(file.end - 8)) &&
				Patch32(file.pStream, file.moviAt + 4, static_cast<DWORD>(moviData)) &&
				Patch32(file.pStream, file.avihAt + 16, frames) && Patch32(file.pStream, file.avihAt + 28, largest);
		}
		catch (const std::bad_alloc &)
		{
			complete = false;
		}
	}
	// Buffered writes must reach the file before it is cut, or they could lengthen it again. The
	// cut removes what a failed chunk left behind the index; an incomplete file keeps its length.
	if (fflush(file.pStream) == 0 && complete) (void)!ftruncate(fileno(file.pStream), static_cast<off_t>(file.end));
	fclose(file.pStream);
	file.pStream = nullptr;
}
