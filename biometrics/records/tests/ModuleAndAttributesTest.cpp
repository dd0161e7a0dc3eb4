/*
 * Checks the registration and description of the biometrics module, and the creation, defaults and
 * setters of the attributes objects. The module tests compare the module's own getters with the
 * narrow and wide info structures, then replace the global function that supplies the
 * image-processing module to make initialisation fail. The attributes tests work on voice and face
 * objects and reach the shared fields through the base type's functions. Refused calls are checked
 * for their result code, usually for the last error, and in several places for leaving the earlier
 * value in place.
 */
#include <KitTest.h>
#include <NBiometricAttributes.h>
#include <NBiometrics.h>
#include <NModules.h>

#include "module/MediaProcSeam.h"

#include <string>

namespace ModuleAndAttributesCases
{

namespace
{

// Owns one handle and frees it at scope end, also when an ASSERT leaves the test early. Call out()
// for one creation only, as it doesn't free a handle already held.
class Attributes
{
public:
	~Attributes() { NObjectFree(h_); }
	HNObject *out() { return &h_; }
	HNObject get() const { return h_; }

private:
	HNObject h_ = nullptr;
};

HNModule NoModule(void)
{
	return nullptr;
}

// Puts a module-of function for the image-processing library in place for
// the scope.
class MediaProcModuleOfSwap
{
public:
	// The current pointer is saved in the initialiser list, before the body overwrites it.
	explicit MediaProcModuleOfSwap(NModuleOfProc pModuleOf) : saved_(pBiometricsMediaProcModuleOf)
	{
		pBiometricsMediaProcModuleOf = pModuleOf;
	}
	// Restoring here matters because the pointer is global: later tests in the same process would
	// otherwise still get the replacement.
	~MediaProcModuleOfSwap() { pBiometricsMediaProcModuleOf = saved_; }

private:
	NModuleOfProc saved_;
};

TEST(BiometricsModule, RegistersOnceWithItsDescription)
{
	HNModule hModule = NBiometricsModuleOf();
	ASSERT_NE(hModule, nullptr);
	// A second call must give the same handle, not register the module again.
	EXPECT_EQ(NBiometricsModuleOf(), hModule);
	char text[64];
	ASSERT_GE(NModuleGetNameA(hModule, text, sizeof(text)), 0);
	EXPECT_STREQ(text, "NBiometrics");
	ASSERT_GE(NModuleGetTitleA(hModule, text, sizeof(text)), 0);
	EXPECT_STREQ(text, "Kelvarith Biometrics 4.1");
	NUInt32 options = 0;
	ASSERT_EQ(NModuleGetOptions(hModule, &options), N_OK);
	EXPECT_EQ(options, 36u);
	// Build and revision start at -1 because 0 is the expected answer; a getter that stores
	// nothing would otherwise pass.
	NInt32 major = 0, minor = 0, build = -1, revision = -1;
	ASSERT_EQ(NModuleGetVersionMajor(hModule, &major), N_OK);
	ASSERT_EQ(NModuleGetVersionMinor(hModule, &minor), N_OK);
	ASSERT_EQ(NModuleGetVersionBuild(hModule, &build), N_OK);
	ASSERT_EQ(NModuleGetVersionRevision(hModule, &revision), N_OK);
	EXPECT_EQ(std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(build) + "."
		+ std::to_string(revision), "4.1.0.0");
	EXPECT_EQ(NBiometricsModuleCreate(nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, "phModule is NULL", "phModule");
}

TEST(BiometricsModule, InfoAgreesInBothWidthsWithTheModule)
{
	NLibraryInfoA infoA{};
	NLibraryInfoW infoW{};
	ASSERT_EQ(NBiometricsGetInfoA(&infoA), N_OK);
	ASSERT_EQ(NBiometricsGetInfoW(&infoW), N_OK);
	EXPECT_STREQ(infoA.Title, "Kelvarith Biometrics 4.1");
	EXPECT_EQ(std::u16string(infoW.Title), u"Kelvarith Biometrics 4.1");
	EXPECT_STREQ(infoA.Product, "Kelvarith Biometrics");
	EXPECT_EQ(std::u16string(infoW.Product), u"Kelvarith Biometrics");
	EXPECT_STREQ(infoA.Company, "Kelvarith");
	EXPECT_EQ(std::u16string(infoW.Company), u"Kelvarith");
	char copyright[192];
	ASSERT_GE(NModuleGetCopyrightA(NBiometricsModuleOf(), copyright, sizeof(copyright)), 0);
	EXPECT_STREQ(infoA.Copyright, copyright);
	// Widens the narrow text one char at a time without decoding, which gives the right UTF-16
	// only while the text is ASCII.
	EXPECT_EQ(std::u16string(infoW.Copyright), std::u16string(copyright, copyright + strlen(copyright)));
	// Both structures are reduced to the same tuple type, so one loop can compare the narrow and
	// the wide version numbers.
	for (const auto &version : {std::make_tuple(infoA.VersionMajor, infoA.VersionMinor, infoA.VersionBuild,
			infoA.VersionRevision), std::make_tuple(infoW.VersionMajor, infoW.VersionMinor, infoW.VersionBuild,
			infoW.VersionRevision)})
		EXPECT_EQ(version, std::make_tuple(4, 1, 0, 0));
	EXPECT_EQ(NBiometricsGetInfoA(nullptr), N_E_ARGUMENT_NULL);
}

TEST(BiometricsModule, InitNeedsTheImageProcessingModule)
{
	// Succeeds with the regular function in place, which shows that the failure below comes from
	// the swap alone.
	EXPECT_EQ(NBiometricsModuleInit(nullptr), N_OK);
	// Stays in force to the end of the test, so the registration attempt below fails for the same
	// reason.
	MediaProcModuleOfSwap swap(NoModule);
	EXPECT_EQ(NBiometricsModuleInit(nullptr), N_E_FAILED);
	EXPECT_LAST_ERROR(N_E_FAILED, nullptr, nullptr);

	// Registering through the module-of helper then gives no module and
	// leaves the caller's error as it was.
	NErrorSetLastA(N_E_NOT_SUPPORTED, "the caller's own error", nullptr, 0, nullptr, NFalse);
	HNModule hUnregistered = nullptr;
	// Creation fails inside the helper, which reports it only by returning null. The caller's code
	// differs from N_E_FAILED, so an error left over from the failed creation would show in the
	// last check.
	EXPECT_EQ(NModuleOf(NBiometricsModuleCreate, &hUnregistered), nullptr);
	EXPECT_EQ(hUnregistered, nullptr);
	EXPECT_LAST_ERROR(N_E_NOT_SUPPORTED, "the caller's own error", nullptr);
}

TEST(BiometricAttributes, SubtypesStartAsNewSamplesOfTheirModality)
{
	Attributes voice, face;
	ASSERT_EQ(NSAttributesCreate(7, voice.out()), N_OK);
	ASSERT_EQ(NLAttributesCreate(face.out()), N_OK);
	const std::pair<HNObject, NBiometricType> cases[] = {{voice.get(), nbtVoice}, {face.get(), nbtFace}};
	for (const auto &[hAttributes, type] : cases)
	{
		NBiometricType biometricType = nbtNone;
		// Type, status and quality all start at values other than the expected ones, so each
		// getter must really store its result.
		NBiometricStatus status = -1;
		NByte quality = 0;
		ASSERT_EQ(NBiometricAttributesGetBiometricType(hAttributes, &biometricType), N_OK);
		ASSERT_EQ(NBiometricAttributesGetStatus(hAttributes, &status), N_OK);
		ASSERT_EQ(NBiometricAttributesGetQuality(hAttributes, &quality), N_OK);
		EXPECT_EQ(biometricType, type);
		EXPECT_EQ(status, 0);
		EXPECT_EQ(quality, 254);
	}
	NInt32 phraseId = 0;
	ASSERT_EQ(NSAttributesGetPhraseId(voice.get(), &phraseId), N_OK);
	EXPECT_EQ(phraseId, 7);
	// The base getters above take both kinds, but the phrase belongs to voice only, so a face
	// handle is refused by its type.
	EXPECT_EQ(NSAttributesGetPhraseId(face.get(), &phraseId), N_E_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_ARGUMENT, "hAttributes type is not the one that is expected", "hAttributes");

	HNType hType = nullptr;
	ASSERT_EQ(NObjectGetType(voice.get(), &hType), N_OK);
	char name[32];
	ASSERT_GE(NTypeGetNameA(hType, name, sizeof(name)), 0);
	EXPECT_STREQ(name, "NSAttributes");
	NBool isInstance = NFalse;
	// The face object must count as an instance of the base type, which is what lets the base
	// functions accept it.
	ASSERT_EQ(NTypeIsInstance(NBiometricAttributesTypeOf(), face.get(), &isInstance), N_OK);
	EXPECT_TRUE(isInstance);
}

TEST(BiometricAttributes, TheAbstractBaseCannotBeCreated)
{
	Attributes attributes;
	// The base type can be asked for and tested against, but creating an object from it is refused
	// and the out handle stays null.
	EXPECT_EQ(NObjectCreate(NBiometricAttributesTypeOf(), attributes.out()), N_E_ARGUMENT);
	EXPECT_EQ(attributes.get(), nullptr);
}

TEST(BiometricAttributes, SettersKeepTheFieldOnRefusal)
{
	Attributes face;
	ASSERT_EQ(NLAttributesCreate(face.out()), N_OK);
	// Accepted qualities are 0 to 100 plus 254 and 255. The values 101 and 253 tried below are the
	// two ends of the gap between them.
	for (NByte quality : {0, 100, 254, 255})
	{
		ASSERT_EQ(NBiometricAttributesSetQuality(face.get(), quality), N_OK) << int(quality);
		NByte value = 1;
		ASSERT_EQ(NBiometricAttributesGetQuality(face.get(), &value), N_OK);
		EXPECT_EQ(value, quality);
	}
	for (NByte quality : {101, 253})
	{
		EXPECT_EQ(NBiometricAttributesSetQuality(face.get(), quality), N_E_ARGUMENT_OUT_OF_RANGE);
		EXPECT_LAST_ERROR(N_E_ARGUMENT_OUT_OF_RANGE, "value is out of range", "value");
	}
	NByte quality = 0;
	ASSERT_EQ(NBiometricAttributesGetQuality(face.get(), &quality), N_OK);
	// 255 was the last value accepted in the first loop, so neither refused call has changed the
	// field.
	EXPECT_EQ(quality, 255);

	// 92 is accepted and its neighbour 93 refused; the getter must then still give 92.
	ASSERT_EQ(NBiometricAttributesSetStatus(face.get(), 92), N_OK);
	EXPECT_EQ(NBiometricAttributesSetStatus(face.get(), 93), N_E_INVALID_ENUM_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_INVALID_ENUM_ARGUMENT, "value is an invalid enum value", "value");
	NBiometricStatus status = 0;
	ASSERT_EQ(NBiometricAttributesGetStatus(face.get(), &status), N_OK);
	EXPECT_EQ(status, 92);

	// Runs the initialiser again on a finished face object. The type is refused before it is
	// stored, so the object remains a face.
	EXPECT_EQ(NBiometricAttributesInit(face.get(), static_cast<NBiometricType>(0x200000)), N_E_INVALID_ENUM_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_INVALID_ENUM_ARGUMENT, "biometricType is an invalid enum value", "biometricType");
	NBiometricType type = nbtNone;
	ASSERT_EQ(NBiometricAttributesGetBiometricType(face.get(), &type), N_OK);
	EXPECT_EQ(type, nbtFace);
}

TEST(BiometricAttributes, ArgumentFailures)
{
	// Points at itself just to be non-null. The value is never used as an object; it lets the
	// check below see that a refused creation resets the out handle to null.
	HNSAttributes hAttributes = reinterpret_cast<HNSAttributes>(&hAttributes);
	// Both arguments are wrong, and the phrase error is the one reported, so phraseId is checked
	// before the out pointer. With phrase 0 the null pointer is reported instead.
	EXPECT_EQ(NSAttributesCreate(-1, nullptr), N_E_ARGUMENT_OUT_OF_RANGE);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_OUT_OF_RANGE, "phraseId is less than zero", "phraseId");
	EXPECT_EQ(NSAttributesCreate(-1, &hAttributes), N_E_ARGUMENT_OUT_OF_RANGE);
	EXPECT_EQ(hAttributes, nullptr);
	EXPECT_EQ(NSAttributesCreate(0, nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, "phAttributes is NULL", "phAttributes");
	EXPECT_EQ(NLAttributesCreate(nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, "phAttributes is NULL", "phAttributes");

	NByte quality = 0;
	EXPECT_EQ(NBiometricAttributesGetQuality(nullptr, &quality), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, "hAttributes is NULL", "hAttributes");
	// The module is a valid object of an unrelated type, so this reaches the type check, not the
	// null check.
	EXPECT_EQ(NBiometricAttributesSetStatus(NBiometricsModuleOf(), 0), N_E_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_ARGUMENT, "hAttributes type is not the one that is expected", "hAttributes");
	Attributes voice;
	ASSERT_EQ(NSAttributesCreate(0, voice.out()), N_OK);
	EXPECT_EQ(NBiometricAttributesGetStatus(voice.get(), nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, "pValue is NULL", "pValue");
}

} // namespace

} // namespace ModuleAndAttributesCases
