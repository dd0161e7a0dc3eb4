// One face probe identified against 10,000 stored gallery face templates
// through the matcher, against OpenCV's Hamming norm of the same block
// pairs in the same run (the aim: within 1.3x of it).

#include <benchmark/benchmark.h>
#include <NCore.h>
#include <NMatcher.h>

#include <opencv2/core.hpp>

#include <cstring>
#include <random>
#include <stdexcept>
#include <vector>

namespace
{

using Bytes = std::vector<NByte>;

constexpr int galleryCount = 10000;
// One block a record: every pair is compared whole, with no quick reject.
constexpr int blocksPerRecord = 1;
constexpr NUInt32 blockSize = 2268;

// A stored face record (3.3) of random blocks.
Bytes FaceRecord(std::mt19937 &random)
{
	Bytes bytes(20);
	std::memcpy(bytes.data(), "NLR\x33", 4);
	bytes[8] = 20;
	bytes[9] = 40;
	bytes[10] = blocksPerRecord;
	bytes[11] = 9;
	std::memcpy(&bytes[12], &blockSize, 4);
	bytes[16] = 0x02;
	bytes[17] = 0x03;
	for (NUInt32 i = 0; i < blocksPerRecord * blockSize; ++i) bytes.push_back(static_cast<NByte>(random()));
	const NUInt32 total = static_cast<NUInt32>(bytes.size());
	std::memcpy(&bytes[4], &total, 4);
	return bytes;
}

Bytes FaceTemplate(const Bytes &record)
{
	const void *records[] = {record.data()};
	const NSizeType sizes[] = {record.size()};
	NSizeType size = 0;
	if (NLTemplateCalculateSize(1, sizes, &size) < 0) throw std::runtime_error("size");
	Bytes bytes(size);
	if (NLTemplateSaveFromRecords(1, records, sizes, bytes.data(), size, &size) < 0) throw std::runtime_error("save");
	return bytes;
}

struct Gallery
{
	Gallery()
	{
		if (NCoreInit() < 0) throw std::runtime_error("core");
		std::mt19937 random(2026);
		probeRecord = FaceRecord(random);
		probe = FaceTemplate(probeRecord);
		for (int i = 0; i < galleryCount; ++i)
		{
			records.push_back(FaceRecord(random));
			templates.push_back(FaceTemplate(records.back()));
		}
	}
	Bytes probeRecord, probe;
	std::vector<Bytes> records, templates;
};

const Gallery &TheGallery()
{
	static const Gallery gallery;
	return gallery;
}

void MatcherIdentify(benchmark::State &state)
{
	const Gallery &gallery = TheGallery();
	HNMatcher hMatcher = nullptr;
	if (NMatcherCreate(&hMatcher) < 0) throw std::runtime_error("matcher");
	if (NMIdentifyStartEx(hMatcher, gallery.probe.data(), gallery.probe.size(), nullptr) < 0)
		throw std::runtime_error("start");
	for (auto _ : state)
	{
		NInt64 total = 0;
		for (const Bytes &item : gallery.templates)
		{
			NInt32 score = 0;
			if (NMIdentifyNextEx(hMatcher, item.data(), item.size(), nullptr, &score) < 0)
				throw std::runtime_error("next");
			total += score;
		}
		benchmark::DoNotOptimize(total);
	}
	NMIdentifyEnd(hMatcher);
	NObjectFree(hMatcher);
	state.SetItemsProcessed(state.iterations() * galleryCount);
}

// Every probe block against every gallery block, as the matcher compares
// them, without reading the stored forms.
void OpenCvHamming(benchmark::State &state)
{
	const Gallery &gallery = TheGallery();
	const auto block = [](const Bytes &record, int i) {
		return cv::Mat(1, static_cast<int>(blockSize), CV_8U, const_cast<NByte *>(record.data()) + 20 + i * blockSize);
	};
	for (auto _ : state)
	{
		double total = 0;
		for (const Bytes &record : gallery.records)
			for (int i = 0; i < blocksPerRecord; ++i)
				for (int j = 0; j < blocksPerRecord; ++j)
					total += cv::norm(block(gallery.probeRecord, i), block(record, j), cv::NORM_HAMMING);
		benchmark::DoNotOptimize(total);
	}
	state.SetItemsProcessed(state.iterations() * galleryCount);
}

} // namespace

BENCHMARK(MatcherIdentify)->Unit(benchmark::kMillisecond);
BENCHMARK(OpenCvHamming)->Unit(benchmark::kMillisecond);
