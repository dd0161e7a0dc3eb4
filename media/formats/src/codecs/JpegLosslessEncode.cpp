/*
 * Writes a lossless Huffman-coded JPEG file from separate component planes. JpegLosslessWriteFile
 * puts the headers into a JpegOutput, then works in two passes: CountDifferences computes the
 * prediction differences of every component and counts their categories, and after a table has
 * been built from those counts WriteScan codes the stored differences. The components share one
 * scan or get one each. All bytes are gathered in memory and handed to the stream in a single
 * write at the end.
 */
#include "JpegLossless.h"

#include "CodecFailure.h"
#include "JpegHuffmanTable.h"
#include "JpegLosslessCoding.h"

#include <cmath>
#include <string>

using namespace NMediaCodecs;

namespace
{

// Collects the file; what was collected reaches the stream also when the
// encoder fails half-way.
class JpegOutput
{
public:
	explicit JpegOutput(HNStream hStream) : hStream_(hStream) {}

	void Byte(NUInt value) { bytes_.push_back(static_cast<NByte>(value)); }
	void Word(NUInt value)
	{
		Byte(value >> 8);
		Byte(value & 0xFF);
	}
	void Marker(NUInt marker)
	{
		Byte(0xFF);
		Byte(marker);
	}
	void Text(const std::string &text) { bytes_.insert(bytes_.end(), text.begin(), text.end()); }

	// Entropy-coded bits, most significant first, FF followed by a stuffed 00.
	void Bits(NUInt32 bits, NUInt count)
	{
		// Masking matters, as callers pass values with other bits set above the low count ones. At
		// most 7 bits are pending on entry, so a 16-bit code fits easily.
		accumulator_ = (accumulator_ << count) | (bits & ((1u << count) - 1));
		pending_ += count;
		while (pending_ >= 8)
		{
			pending_ -= 8;
			const NUInt b = static_cast<NUInt>(accumulator_ >> pending_) & 0xFF;
			Byte(b);
			if (b == 0xFF) Byte(0x00);
		}
	}
	// Completes a partly filled byte with 1 bits.
	void PadBits()
	{
		// With 3 bits pending, five 1 bits are added. Going through Bits also stuffs a 00 if the
		// completed byte is FF.
		if (pending_ != 0) Bits(0x7F, 8 - pending_);
		accumulator_ = 0;
	}

	NResult Flush()
	{
		if (bytes_.empty()) return N_OK;
		const NResult result = NStreamWrite(hStream_, bytes_.data(), bytes_.size());
		// Cleared whatever the write returned, so a second call does not write the same bytes
		// again.
		bytes_.clear();
		return result;
	}

private:
	HNStream hStream_;
	std::vector<NByte> bytes_;
	NUInt64 accumulator_ = 0;
	NUInt pending_ = 0;
};

void WriteJfif(JpegOutput &out, const JpegLosslessParams &params)
{
	// One missing density makes both unknown: both fields become 0 with unit 0.
	const bool unknown = params.xDensity < 0 || params.yDensity < 0;
	out.Marker(0xE0);
	// The length counts itself (2), the name (5), the version (2), the unit (1), the densities (4)
	// and an empty thumbnail's size (2).
	out.Word(16);
	// The explicit length keeps the terminating zero, which is part of the identifier.
	out.Text(std::string("JFIF", 5));
	out.Byte(1);
	// Version 1.02 matters on reading: the decoder takes three components with it as RGB and with
	// other JFIF versions as YCbCr.
	out.Byte(2);
	out.Byte(unknown || params.isAspectRatio ? 0 : 1);
	out.Word(unknown ? 0 : static_cast<NUInt>(params.xDensity));
	out.Word(unknown ? 0 : static_cast<NUInt>(params.yDensity));
	out.Byte(0);
	out.Byte(0);
}

// Writes the image's properties as lines of text in a comment segment. Only one or three
// components are accepted, and JpegLosslessWriteFile relies on this refusal to limit the count for
// the rest of its work.
void WriteComment(JpegOutput &out, const JpegLosslessParams &params)
{
	std::string block;
	NInt32 entries;
	if (params.components == 1)
	{
		// The number of lines in the finished text, with the NIST_COM line itself counted. The
		// three lines of the colour block replace the single grey one, hence 11.
		entries = 9;
		block = "COLORSPACE GRAY";
	}
	else if (params.components == 3)
	{
		entries = 11;
		block = "NUM_COMPONENTS 3\nHV_FACTORS " + std::to_string(params.hFactor[0]) + "," +
			std::to_string(params.vFactor[0]) + ":" + std::to_string(params.hFactor[1]) + "," +
			std::to_string(params.vFactor[1]) + ":" + std::to_string(params.hFactor[2]) + "," +
			std::to_string(params.vFactor[2]) + "\nINTERLEAVE " + std::to_string(params.interleave);
	}
	else Fail(N_E_NOT_SUPPORTED);
	const std::string text = "NIST_COM " + std::to_string(entries) + "\nPIX_WIDTH " + std::to_string(params.width) +
		"\nPIX_HEIGHT " + std::to_string(params.height) + "\nPIX_DEPTH " + std::to_string(params.depth) + "\nPPI " +
		std::to_string(params.xDensity) + "\nLOSSY 0\n" + block + "\nCOMPRESSION JPEGL\nJPEGL_PREDICT " +
		std::to_string(params.predictor[0]);
	out.Marker(0xFE);
	out.Word(static_cast<NUInt>(text.size() + 2));
	out.Text(text);
}

// Samples are bytes up to 8 bits of precision and 16-bit words above. The index runs on from row
// to row, so planes must have no padding between rows.
NInt SampleAt(const JpegLosslessParams &params, NInt component, NSizeType index)
{
	if (params.precision <= 8) return static_cast<const NByte *>(params.planes[component])[index];
	return static_cast<const NUInt16 *>(params.planes[component])[index];
}

// The prediction differences of one component, in raster order, and the
// frequencies of their categories.
std::vector<NInt16> CountDifferences(const JpegLosslessParams &params, NInt component,
	NUInt64 (&frequencies)[kJpegCategories])
{
	const NUInt32 width = static_cast<NUInt32>(params.componentWidth[component]);
	const NUInt32 height = static_cast<NUInt32>(params.componentHeight[component]);
	const NInt shift = params.pointTransform[component];
	// An interleaved scan has a single predictor field, which WriteScanHeader fills from component
	// 0.
	const NInt predictor = params.interleave ? params.predictor[0] : params.predictor[component];
	const NInt initial = 1 << (params.precision - shift - 1);
	std::vector<NInt16> differences(static_cast<NSizeType>(width) * height);
	JpegPredictionWalk walk(params.restartInterval);
	// Predictions use shifted samples because the decoder, too, predicts before it undoes the
	// point transform.
	auto sample = [&](NSizeType index) { return SampleAt(params, component, index) >> shift; };
	NSizeType index = 0;
	for (NUInt32 y = 0; y < height; y++)
		for (NUInt32 x = 0; x < width; x++, index++)
		{
			bool startsInterval;
			NInt prediction;
			switch (walk.Next(x, y, startsInterval))
			{
			case JpegPredictionWalk::Initial: prediction = initial; break;
			case JpegPredictionWalk::Left: prediction = sample(index - 1); break;
			case JpegPredictionWalk::Up: prediction = sample(index - width); break;
			default:
				prediction = JpegPredict(predictor, sample(index - 1), sample(index - width), sample(index - width - 1));
				break;
			}
			// The difference is taken modulo 65536: 65535 predicted from 0 becomes -1, which needs
			// a single extra bit. The decoder's masked sum gives the sample back.
			const NInt16 difference = static_cast<NInt16>(static_cast<NUInt16>(sample(index) - prediction));
			differences[index] = difference;
			frequencies[JpegCategory(difference)]++;
		}
	return differences;
}

// Sends the Huffman code of the category and then its extra bits. For -5 the category is 3 and the
// low three bits of -6 are 010, which DecodeDifference turns back into -5.
void CodeDifference(JpegOutput &out, const JpegHuffmanTable &table, NInt16 difference)
{
	const NUInt category = JpegCategory(difference);
	out.Bits(table.code[category], table.length[category]);
	// Category 16 (32768) has no extra bits; negative differences send the
	// low bits of difference - 1.
	if (category != 0 && category != 16) out.Bits(static_cast<NUInt32>(difference < 0 ? difference - 1 : difference), category);
}

void WriteHuffmanTable(JpegOutput &out, const JpegLosslessParams &params, NInt component, const JpegHuffmanTable &table)
{
	out.Marker(0xC4);
	// Two bytes of length, one for class and number, 16 counts, then the values.
	out.Word(static_cast<NUInt>(19 + table.values.size()));
	out.Byte(static_cast<NUInt>(params.tableClass << 4) + static_cast<NUInt>(component));
	for (NUInt l = 1; l <= 16; l++) out.Byte(table.bits[l]);
	for (const NUInt8 value : table.values) out.Byte(value);
}

void WriteScanHeader(JpegOutput &out, const JpegLosslessParams &params, NInt first, NInt count)
{
	out.Marker(0xDA);
	out.Word(static_cast<NUInt>(6 + 2 * count));
	out.Byte(static_cast<NUInt>(count));
	for (NInt i = first; i < first + count; i++)
	{
		out.Byte(static_cast<NUInt>(params.firstComponentId + i));
		// Component i uses table i, the number WriteHuffmanTable gave it. The table number is the
		// high half of the byte.
		out.Byte(static_cast<NUInt>(i << 4));
	}
	out.Byte(params.predictor[first]);
	out.Byte(0);
	out.Byte(params.pointTransform[first]);
}

// The entropy-coded data of components first .. first + count - 1, one
// sample of each per unit, with restart markers between intervals.
void WriteScan(JpegOutput &out, const JpegLosslessParams &params, NInt first, NInt count,
	const std::vector<NInt16> *differences, const JpegHuffmanTable *tables)
{
	const NSizeType samples = differences[first].size();
	NUInt restarts = 0;
	for (NSizeType index = 0; index < samples; index++)
	{
		// No marker goes before the first sample or after the last. The interval must break at the
		// same samples where JpegPredictionWalk restarts the prediction, or the decoder would lose
		// step.
		if (params.restartInterval != 0 && index != 0 && index % params.restartInterval == 0)
		{
			// A marker must start on a byte boundary.
			out.PadBits();
			out.Marker(0xD0 + restarts++ % 8);
		}
		for (NInt i = first; i < first + count; i++) CodeDifference(out, tables[i], differences[i][index]);
	}
	out.PadBits();
}

// Refuses what the header fields or the coder cannot hold; sizes, for instance, are written as
// 16-bit words.
void CheckParams(const JpegLosslessParams &params)
{
	if (params.width <= 0 || params.width > 65535 || params.height <= 0 || params.height > 65535)
		Fail(N_E_ARGUMENT_OUT_OF_RANGE, "Image size is out of range");
	if (params.precision < 2 || params.precision > 16) Fail(N_E_ARGUMENT_OUT_OF_RANGE, "precision is out of range");
	for (NInt i = 0; i < params.components && i < 4; i++)
	{
		if (!params.planes[i]) Fail(N_E_ARGUMENT_NULL, "planes is NULL");
		if (params.componentWidth[i] != params.width || params.componentHeight[i] != params.height ||
			params.hFactor[i] != 1 || params.vFactor[i] != 1)
			Fail(N_E_NOT_SUPPORTED, "Subsampled components are not supported");
		if (params.predictor[i] < 1 || params.predictor[i] > 7 || params.pointTransform[i] >= params.precision)
			Fail(N_E_ARGUMENT_OUT_OF_RANGE, "Predictor or point transform is out of range");
	}
}

}

NInt32 JpegLosslessDensity(NDouble resolution) noexcept
{
	const NDouble rounded = std::floor(resolution + 0.5);
	// Written as a negated comparison so that NaN is refused too.
	if (!(rounded >= 1.0) || rounded > 65535.0) return -1;
	return static_cast<NInt32>(rounded);
}

NResult JpegLosslessWriteFile(const JpegLosslessParams &params, HNStream hStream) noexcept
{
	if (!hStream) return NSetErrorArgNull("hStream");
	JpegOutput out(hStream);
	const NResult result = RunCodec([&] {
		out.Marker(0xD8);
		if (params.writeJfif) WriteJfif(out, params);
		WriteComment(out, params);
		// Comes after the first segments, so a file refused here still has its start marker, any
		// JFIF header and the comment written to the stream.
		CheckParams(params);
		const NInt count = params.components;
		out.Marker(0xC3);
		// Two bytes of length, six fixed bytes and three for each component.
		out.Word(static_cast<NUInt>(8 + 3 * count));
		out.Byte(static_cast<NUInt>(params.precision));
		out.Word(static_cast<NUInt>(params.height));
		out.Word(static_cast<NUInt>(params.width));
		out.Byte(static_cast<NUInt>(count));
		for (NInt i = 0; i < count; i++)
		{
			out.Byte(static_cast<NUInt>(params.firstComponentId + i));
			out.Byte(static_cast<NUInt>(params.hFactor[i] << 4 | params.vFactor[i]));
			out.Byte(0);
		}
		if (params.restartInterval != 0)
		{
			out.Marker(0xDD);
			out.Word(4);
			out.Word(params.restartInterval);
		}

		std::vector<NInt16> differences[4];
		JpegHuffmanTable tables[4];
		for (NInt i = 0; i < count; i++)
		{
			// The tables depend on the counts of the whole component, so all its differences are
			// kept until they can be coded.
			NUInt64 frequencies[kJpegCategories] = {};
			differences[i] = CountDifferences(params, i, frequencies);
			tables[i] = JpegBuildOptimalTable(frequencies);
		}
		if (params.interleave)
		{
			for (NInt i = 0; i < count; i++) WriteHuffmanTable(out, params, i, tables[i]);
			WriteScanHeader(out, params, 0, count);
			WriteScan(out, params, 0, count, differences, tables);
		}
		else
			for (NInt i = 0; i < count; i++)
			{
				// Each table is written just before the one scan that uses it.
				WriteHuffmanTable(out, params, i, tables[i]);
				WriteScanHeader(out, params, i, 1);
				WriteScan(out, params, i, 1, differences, tables);
			}
		out.Marker(0xD9);
		return N_OK;
	});
	// What was made reaches the stream, also before a failure.
	const NResult flushed = out.Flush();
	// A failure in encoding takes precedence over one in writing.
	if (N_FAILED(result)) return result;
	return N_FAILED(flushed) ? flushed : N_OK;
}
