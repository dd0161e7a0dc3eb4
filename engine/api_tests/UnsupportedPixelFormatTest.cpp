// Learning and recognition read 8-bit grey and 24-bit colour pixels only:
// packed and wide pixel formats are refused before a pixel is read, and the
// engine stays usable.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "ApiTestSupport.h"

namespace UnsupportedPixelFormatCases
{

using namespace ApiTest;

namespace
{

constexpr NInt32 BoxId = 7;

// An image of the pixel format and box.png's size.  A reader that took it
// for 8-bit pixels would read past its rows.
HNImage ImageLike(HNImage hBox, NPixelFormat pixelFormat)
{
	return MakeImage(pixelFormat, static_cast<NUInt32>(ImageWidth(hBox)), static_cast<NUInt32>(ImageHeight(hBox)), 0x5A);
}

// box.png as a bilevel PNG written by ImageMagick and read back through the
// image file registry.
HNImage BilevelPng()
{
	const std::string file =
		(std::filesystem::temp_directory_path() / ("kit-bilevel-" + std::to_string(getpid()) + ".png")).string();
	const std::string command =
		"convert " + SamplePath("box.png") + " -threshold 50% -type bilevel PNG:" + file + " >/dev/null 2>&1";
	EXPECT_EQ(std::system(command.c_str()), 0) << command;
	HNImage hImage = nullptr;
	EXPECT_EQ(NImageCreateFromFileA(file.c_str(), nullptr, 0, nullptr, &hImage), N_OK);
	std::filesystem::remove(file);
	return hImage;
}

TEST(UnsupportedPixelFormatTest, LearningAndRecognitionRefuseThemAndTheEngineGoesOn)
{
	// The model goes after the engine, which holds it in its set.
	Handle model, engine;
	ASSERT_EQ(LVEngineCreate(engine.out()), N_OK);
	*model.out() = LearnBox(engine);
	NInt32 status = -1;
	ASSERT_EQ(LVRecAddModel(engine, model, BoxId, &status), N_OK);
	ASSERT_EQ(status, LV_REC_MODEL_ADDED);

	Handle box(LoadSample("box.png"));
	const struct
	{
		const char *name;
		HNImage hImage;
	} cases[] = {
		{"1-bit grey", ImageLike(box, npfMonochrome)},
		{"16-bit grey", ImageLike(box, npfGrayscale16U)},
		{"16-bit RGBA", ImageLike(box, npfRgbA16U)},
		{"bilevel PNG", BilevelPng()},
	};
	for (const auto &c : cases)
	{
		SCOPED_TRACE(c.name);
		Handle image(c.hImage);
		ASSERT_NE(c.hImage, nullptr);
		Handle learning;
		ASSERT_EQ(LVEngineCreateModel(engine, 0, learning.out()), N_OK);
		NInt32 refId = -1;
		EXPECT_EQ(LVEngineUpdateModel(engine, learning, image, &refId, &status), N_E_ARGUMENT);
		EXPECT_LAST_ERROR(N_E_ARGUMENT, "Not supported image format", nullptr);
		NBool flag = -1;
		EXPECT_EQ(LVModelIsEmpty(learning, &flag), N_OK);
		EXPECT_EQ(flag, NTrue);
		NBool recognized = -1;
		EXPECT_EQ(LVRecRecognize(engine, image, &recognized), N_E_ARGUMENT);
		EXPECT_LAST_ERROR(N_E_ARGUMENT, "Not supported image format", nullptr);
		EXPECT_EQ(recognized, -1);
	}

	// The same engine learns and recognises 8-bit pixels afterwards.
	Handle learning;
	ASSERT_EQ(LVEngineCreateModel(engine, 0, learning.out()), N_OK);
	NInt32 refId = -1;
	EXPECT_EQ(LVEngineUpdateModel(engine, learning, box, &refId, &status), N_OK);
	EXPECT_EQ(status, LV_UPDATE_LEARNED);
	NBool recognized = -1;
	ASSERT_EQ(LVRecRecognize(engine, box, &recognized), N_OK);
	EXPECT_EQ(recognized, NTrue);
	NInt32 modelId = -1;
	HLVRecognitionDetails hResult = nullptr;
	ASSERT_EQ(LVRecGetDetails(engine, 0, &hResult), N_OK);
	EXPECT_EQ(LVRecognitionDetailsGetModelId(hResult, &modelId), N_OK);
	EXPECT_EQ(modelId, BoxId);
}

}

} // namespace UnsupportedPixelFormatCases
