// Moving 64 MB through the kit's streams next to the plain ways of doing the
// same: memcpy for memory, stdio for files.  Bytes processed are reported,
// so each result reads as bytes per second (nanoseconds per byte is its
// inverse).

#include <benchmark/benchmark.h>
#include <NBinaryIO.h>
#include <NCore.h>
#include <NCustomStream.h>
#include <NFileStream.h>
#include <NMemoryStream.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

namespace
{

constexpr size_t totalSize = size_t{64} << 20;

void Check(NResult result)
{
	if (N_FAILED(result)) throw std::runtime_error("kit call failed: " + std::to_string(result));
}

const std::vector<NByte> &Source();

// Starts the core and makes the source bytes before any timing.
void EnsureCore()
{
	static const NResult started = NCoreInit();
	Check(started);
	Source();
}

const std::vector<NByte> &Source()
{
	static const std::vector<NByte> source = [] {
		std::vector<NByte> bytes(totalSize);
		for (size_t i = 0; i < bytes.size(); i++) bytes[i] = static_cast<NByte>(i * 2654435761u >> 13);
		return bytes;
	}();
	return source;
}

struct Handle
{
	HNObject h = nullptr;
	~Handle() { NObjectFree(h); }
};

// A scratch file, removed at the end.
struct ScratchFile
{
	std::string path;
	ScratchFile()
	{
		char pattern[] = "/tmp/kit-streambench-XXXXXX";
		const int fd = mkstemp(pattern);
		if (fd < 0) throw std::runtime_error("mkstemp");
		close(fd);
		path = pattern;
	}
	~ScratchFile() { unlink(path.c_str()); }
};

void Finish(benchmark::State &state)
{
	state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(totalSize));
}

void BM_Memcpy(benchmark::State &state)
{
	EnsureCore();
	const size_t chunk = static_cast<size_t>(state.range(0));
	std::vector<NByte> dst(totalSize);
	for (auto _ : state)
	{
		for (size_t done = 0; done < totalSize; done += chunk) memcpy(dst.data() + done, Source().data() + done, chunk);
		benchmark::DoNotOptimize(dst.data());
		benchmark::ClobberMemory();
	}
	Finish(state);
}
BENCHMARK(BM_Memcpy)->Arg(16)->Arg(4096)->Unit(benchmark::kMillisecond);

// Writes the 64 MB into a memory stream in chunks, then reads them back in
// chunks of the same size.  The stream is made once and rewritten, so the
// block is warm and only the streams' own work is timed.
void BM_MemoryStreamWriteRead(benchmark::State &state)
{
	EnsureCore();
	const size_t chunk = static_cast<size_t>(state.range(0));
	std::vector<NByte> back(chunk);
	Handle stream;
	Check(NMemoryStreamCreateWithCapacity(static_cast<NUInt32>(totalSize), &stream.h));
	for (auto _ : state)
	{
		Check(NStreamSetPosition(stream.h, 0));
		for (size_t done = 0; done < totalSize; done += chunk) Check(NStreamWrite(stream.h, Source().data() + done, chunk));
		Check(NStreamSetPosition(stream.h, 0));
		NSizeType countRead = 0;
		for (size_t done = 0; done < totalSize; done += chunk) Check(NStreamRead(stream.h, back.data(), chunk, &countRead));
		benchmark::DoNotOptimize(back.data());
	}
	state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(2 * totalSize));
}
BENCHMARK(BM_MemoryStreamWriteRead)->Arg(16)->Arg(4096)->Unit(benchmark::kMillisecond);

void BM_MemoryStreamBytewise(benchmark::State &state)
{
	EnsureCore();
	Handle stream;
	Check(NMemoryStreamCreateWithCapacity(static_cast<NUInt32>(totalSize), &stream.h));
	for (auto _ : state)
	{
		Check(NStreamSetPosition(stream.h, 0));
		for (size_t i = 0; i < totalSize; i++) Check(NStreamWriteByte(stream.h, Source()[i]));
		Check(NStreamSetPosition(stream.h, 0));
		NInt value = 0, sum = 0;
		for (size_t i = 0; i < totalSize; i++)
		{
			Check(NStreamReadByte(stream.h, &value));
			sum += value;
		}
		benchmark::DoNotOptimize(sum);
	}
	state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(2 * totalSize));
}
BENCHMARK(BM_MemoryStreamBytewise)->Unit(benchmark::kMillisecond);

// Writing 64 MB in 4096-byte chunks into a new stream that starts at 16
// bytes: the cost of growing (reallocation and fresh pages) included.
void BM_MemoryStreamGrowing(benchmark::State &state)
{
	EnsureCore();
	for (auto _ : state)
	{
		Handle stream;
		Check(NMemoryStreamCreate(&stream.h));
		for (size_t done = 0; done < totalSize; done += 4096) Check(NStreamWrite(stream.h, Source().data() + done, 4096));
	}
	Finish(state);
}
BENCHMARK(BM_MemoryStreamGrowing)->Unit(benchmark::kMillisecond);

// stdio with its own buffer: chunks of range(0) bytes through fwrite and
// fread, or single bytes through putc and getc when range(0) is 1.
void BM_Stdio(benchmark::State &state)
{
	EnsureCore();
	const size_t chunk = static_cast<size_t>(state.range(0));
	ScratchFile file;
	std::vector<NByte> back(chunk);
	for (auto _ : state)
	{
		FILE *out = fopen(file.path.c_str(), "wb");
		if (chunk == 1)
			for (size_t i = 0; i < totalSize; i++) putc(Source()[i], out);
		else
			for (size_t done = 0; done < totalSize; done += chunk) fwrite(Source().data() + done, 1, chunk, out);
		fflush(out);
		fsync(fileno(out));
		fclose(out);
		FILE *in = fopen(file.path.c_str(), "rb");
		int sum = 0;
		if (chunk == 1)
			for (size_t i = 0; i < totalSize; i++) sum += getc(in);
		else
			for (size_t done = 0; done < totalSize; done += chunk) sum += static_cast<int>(fread(back.data(), 1, chunk, in));
		fclose(in);
		benchmark::DoNotOptimize(sum);
	}
	state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(2 * totalSize));
}
BENCHMARK(BM_Stdio)->Arg(1)->Arg(16)->Arg(4096)->Unit(benchmark::kMillisecond);

// The same through a file stream behind a 4096-byte buffered stream.
void BM_BufferedFileStream(benchmark::State &state)
{
	EnsureCore();
	const size_t chunk = static_cast<size_t>(state.range(0));
	ScratchFile file;
	std::vector<NByte> back(chunk);
	for (auto _ : state)
	{
		{
			HNFileStream hFile = nullptr;
			Check(NFileStreamCreateA(file.path.c_str(), nfmCreate, &hFile));
			Handle buffered;
			Check(NBufferedStreamCreateDefault(hFile, NTrue, &buffered.h));
			if (chunk == 1)
				for (size_t i = 0; i < totalSize; i++) Check(NStreamWriteByte(buffered.h, Source()[i]));
			else
				for (size_t done = 0; done < totalSize; done += chunk)
					Check(NStreamWrite(buffered.h, Source().data() + done, chunk));
			Check(NStreamFlush(buffered.h));
		}
		HNFileStream hFile = nullptr;
		Check(NFileStreamOpenReadA(file.path.c_str(), &hFile));
		Handle buffered;
		Check(NBufferedStreamCreateDefault(hFile, NTrue, &buffered.h));
		NInt value = 0, sum = 0;
		NSizeType countRead = 0;
		if (chunk == 1)
			for (size_t i = 0; i < totalSize; i++)
			{
				Check(NStreamReadByte(buffered.h, &value));
				sum += value;
			}
		else
			for (size_t done = 0; done < totalSize; done += chunk)
			{
				Check(NStreamRead(buffered.h, back.data(), chunk, &countRead));
				sum += static_cast<NInt>(countRead);
			}
		benchmark::DoNotOptimize(sum);
	}
	state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(2 * totalSize));
}
BENCHMARK(BM_BufferedFileStream)->Arg(1)->Arg(16)->Arg(4096)->Unit(benchmark::kMillisecond);

// Reading the 64 MB as 32-bit values: through the binary reader over a
// read-only memory stream in either byte order, and by hand with memcpy
// (and a byte swap for big endian).
void BM_BinaryReaderUInt32(benchmark::State &state)
{
	EnsureCore();
	const NByteOrder byteOrder = static_cast<NByteOrder>(state.range(0));
	for (auto _ : state)
	{
		HNMemoryStream hStream = nullptr;
		Check(NMemoryStreamCreateReadOnlyFromBuffer(Source().data(), static_cast<NUInt32>(totalSize), &hStream));
		Handle reader;
		Check(NBinaryReaderCreate(hStream, NTrue, byteOrder, &reader.h));
		NUInt32 value = 0, sum = 0;
		for (size_t i = 0; i < totalSize / 4; i++)
		{
			Check(NBinaryReaderReadUInt32(reader.h, &value));
			sum += value;
		}
		benchmark::DoNotOptimize(sum);
	}
	Finish(state);
}
BENCHMARK(BM_BinaryReaderUInt32)->Arg(nboLittleEndian)->Arg(nboBigEndian)->Unit(benchmark::kMillisecond);

void BM_MemcpyUInt32(benchmark::State &state)
{
	EnsureCore();
	const bool swap = state.range(0) != 0;
	for (auto _ : state)
	{
		NUInt32 value = 0, sum = 0;
		for (size_t i = 0; i < totalSize / 4; i++)
		{
			memcpy(&value, Source().data() + 4 * i, 4);
			sum += swap ? __builtin_bswap32(value) : value;
		}
		benchmark::DoNotOptimize(sum);
	}
	Finish(state);
}
BENCHMARK(BM_MemcpyUInt32)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Writing the 64 MB as 32-bit values through the binary writer into a
// memory stream made once and rewritten.
void BM_BinaryWriterUInt32(benchmark::State &state)
{
	EnsureCore();
	const NByteOrder byteOrder = static_cast<NByteOrder>(state.range(0));
	HNMemoryStream hStream = nullptr;
	Check(NMemoryStreamCreateWithCapacity(static_cast<NUInt32>(totalSize), &hStream));
	Handle writer;
	Check(NBinaryWriterCreate(hStream, NTrue, byteOrder, &writer.h));
	for (auto _ : state)
	{
		Check(NBinaryWriterSetPosition(writer.h, 0));
		NUInt32 value;
		for (size_t i = 0; i < totalSize / 4; i++)
		{
			memcpy(&value, Source().data() + 4 * i, 4);
			Check(NBinaryWriterWriteUInt32(writer.h, value));
		}
	}
	Finish(state);
}
BENCHMARK(BM_BinaryWriterUInt32)->Arg(nboLittleEndian)->Arg(nboBigEndian)->Unit(benchmark::kMillisecond);

}
