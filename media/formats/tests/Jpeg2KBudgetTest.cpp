// Code streams that ask for far more work than their image needs: a few
// bytes declaring thousands of components, tiles, layers and precincts are
// refused before the codec sets any of them up, while real files with
// tiles, layers and precincts still decode.

#include <KitOwned.h>
#include <KitTest.h>
#include <NJpeg2KFormat.h>

#include "Jpeg2KTestSupport.h"

namespace Jpeg2KBudgetCases
{

using namespace Jp2Test;

namespace
{

// A code stream of 8-bit unsigned components, one tile part with one data
// byte.  precinctLog 0 keeps the default (maximal) precincts.
struct CodeStream
{
	NUInt32 width = 8, height = 8, tileWidth = 8, tileHeight = 8;
	NUInt32 components = 1;
	NUInt32 layers = 1, levels = 5, precinctLog = 0;
	// A coding style in the tile part's header replacing the main one's
	// layer count (0: none).
	NUInt32 tilePartLayers = 0;

	Bytes Cod(NUInt32 layerCount) const
	{
		Bytes cod;
		PutU16(cod, 0xFF52);
		PutU16(cod, 12 + (precinctLog ? levels + 1 : 0));
		cod.push_back(precinctLog ? 1 : 0);
		cod.push_back(0); // progression order
		PutU16(cod, layerCount);
		cod.push_back(0); // no colour transform
		cod.insert(cod.end(), {static_cast<NByte>(levels), 4, 4, 0, 1});
		if (precinctLog)
			for (NUInt32 r = 0; r <= levels; r++) cod.push_back(static_cast<NByte>(precinctLog << 4 | precinctLog));
		return cod;
	}

	Bytes Build() const
	{
		Bytes s;
		PutU16(s, 0xFF4F);
		PutU16(s, 0xFF51);
		PutU16(s, 38 + 3 * components);
		PutU16(s, 0);
		for (NUInt32 v : {width, height, 0u, 0u, tileWidth, tileHeight, 0u, 0u}) PutU32(s, v);
		PutU16(s, components);
		for (NUInt32 c = 0; c < components; c++) s.insert(s.end(), {7, 1, 1});
		const Bytes cod = Cod(layers);
		s.insert(s.end(), cod.begin(), cod.end());
		// Quantisation: none, one exponent per sub-band.
		PutU16(s, 0xFF5C);
		PutU16(s, 3 + 3 * levels + 1);
		s.push_back(0x40);
		for (NUInt32 b = 0; b < 3 * levels + 1; b++) s.push_back(8 << 3);
		const Bytes partCod = tilePartLayers ? Cod(tilePartLayers) : Bytes();
		PutU16(s, 0xFF90);
		PutU16(s, 10);
		PutU16(s, 0);
		PutU32(s, static_cast<NUInt32>(12 + partCod.size() + 2 + 1));
		s.insert(s.end(), {0, 1});
		s.insert(s.end(), partCod.begin(), partCod.end());
		PutU16(s, 0xFF93);
		s.push_back(0x00);
		PutU16(s, 0xFFD9);
		return s;
	}
};

// A grey (or, with three components, sRGB) JP2 file around the stream;
// more components than that reach the image through a component mapping.
Bytes Jp2Around(const CodeStream &stream, NUInt32 headerWidth, NUInt32 headerHeight)
{
	Jp2File file;
	file.width = headerWidth;
	file.height = headerHeight;
	file.components = static_cast<NUInt16>(stream.components);
	file.headerBoxes = {Colour(stream.components == 3 ? 16 : 17)};
	if (stream.components != 1 && stream.components != 3) file.headerBoxes.push_back(ComponentMapping({{0, 0, 0}}));
	file.codeStream = stream.Build();
	return file.Build();
}

TEST(Jpeg2KBudget, RefusesCodeStreamsAskingForWorkNoImageNeeds)
{
	struct Case
	{
		const char *name;
		CodeStream stream;
		NUInt32 headerWidth, headerHeight;
		NResult code;
		const char *message;
	};
	const char *const tooMuch = "JPEG 2000 code stream asks for more work than its image needs";
	CodeStream thousandComponents;
	thousandComponents.components = 1000;
	thousandComponents.layers = 65535;
	thousandComponents.precinctLog = 1;
	CodeStream pixelTiles;
	pixelTiles.components = 3;
	pixelTiles.tileWidth = pixelTiles.tileHeight = 1;
	pixelTiles.layers = 65535;
	pixelTiles.precinctLog = 1;
	CodeStream hugeTiled;
	hugeTiled.width = hugeTiled.height = 65535;
	hugeTiled.tileWidth = hugeTiled.tileHeight = 257;
	CodeStream manyTiles; // 2048 tiles from a few bytes
	manyTiles.width = 2048;
	manyTiles.tileWidth = 1;
	manyTiles.levels = 0;
	CodeStream manyLayers; // 65535 layers x 6 resolutions from a few bytes
	manyLayers.layers = 65535;
	CodeStream layersInTilePart;
	layersInTilePart.components = 3;
	layersInTilePart.precinctLog = 1;
	layersInTilePart.tilePartLayers = 65535;
	const Case cases[] = {
		{"1000 components, 65535 layers, 2x2 precincts", thousandComponents, 8, 8, N_E_FILE_FORMAT, tooMuch},
		{"1x1 tiles, 65535 layers, 2x2 precincts", pixelTiles, 8, 8, N_E_FILE_FORMAT, tooMuch},
		{"65535x65535 in 65025 tiles inside an 8x8 header", hugeTiled, 8, 8, N_E_FILE_FORMAT,
			"JPEG 2000 code stream info does not match JP2 header"},
		{"65535x65535 in 65025 tiles", hugeTiled, 65535, 65535, N_E_OVERFLOW, "JPEG 2000 image is too large"},
		{"65535 layers in a tile part's coding style", layersInTilePart, 8, 8, N_E_FILE_FORMAT, tooMuch},
		{"2048 tiles without their tile parts", manyTiles, 2048, 8, N_E_FILE_FORMAT, tooMuch},
		{"65535 layers without their packets", manyLayers, 8, 8, N_E_FILE_FORMAT, tooMuch},
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.name);
		const Bytes file = Jp2Around(c.stream, c.headerWidth, c.headerHeight);
		KitTest::OwnedHandle image;
		EXPECT_EQ(NImageCreateFromJpeg2KMemory(file.data(), file.size(), image.out()), c.code);
		EXPECT_LAST_ERROR(c.code, c.message, nullptr);
		EXPECT_EQ(image.get(), nullptr);
	}
	// The same shapes within the budget reach the codec, which finds the
	// single data byte wanting or decodes it; either way it is quick.
	CodeStream modest = layersInTilePart;
	modest.tilePartLayers = 8;
	const Bytes file = Jp2Around(modest, 8, 8);
	KitTest::OwnedHandle image;
	const NResult result = NImageCreateFromJpeg2KMemory(file.data(), file.size(), image.out());
	EXPECT_TRUE(result == N_OK || result == N_E_FAILED) << result;
}

TEST(Jpeg2KBudget, RealFilesWithTilesLayersAndPrecinctsDecode)
{
	CodecTest::ScratchFolder folder;
	const NUInt32 width = 96, height = 80;
	std::vector<NUInt32> samples;
	for (NUInt32 y = 0; y < height; y++)
		for (NUInt32 x = 0; x < width; x++)
			for (NUInt32 c = 0; c < 3; c++) samples.push_back((x * 7 + y * 3 + c * 50) % 256);
	// 30 tiles, 12 quality layers (the last lossless), 16x16 precincts.
	Jp2File file;
	file.width = width;
	file.height = height;
	file.components = 3;
	file.headerBoxes = {Colour(16)};
	file.codeStream = OpjCodeStream(folder, "tiled", width, height, 3, 255, samples,
		"-t 16,16 -r 80,60,50,40,30,20,15,10,8,4,2,1 -c [16,16],[16,16],[16,16]");
	ASSERT_FALSE(file.codeStream.empty());
	const Bytes bytes = file.Build();
	KitTest::OwnedHandle image;
	ASSERT_EQ(NImageCreateFromJpeg2KMemory(bytes.data(), bytes.size(), image.out()), N_OK);
	EXPECT_EQ(Samples(image.get()), samples);
}

}

} // namespace Jpeg2KBudgetCases
