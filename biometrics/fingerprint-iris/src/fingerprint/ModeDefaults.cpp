/*
 * Fills the extractor's two tuning blocks with default values for a scanner mode. One table gives
 * each block member its id, type, byte offset and general default, and the setters walk it and
 * write through the offsets, so a single routine serves both blocks. A mode setter writes the
 * general defaults first and that mode's overrides over them. Members flagged setAtCreation are
 * left out there and written by SetCreationDefaults, so a later change of mode keeps their values.
 * A new block therefore needs both its mode setter and SetCreationDefaults, in either order,
 * because they touch different members.
 */
#include "fingerprint/ModeDefaults.h"

#include <string.h>

namespace Biometrics::NFExtractorBlocks
{

namespace
{

// The largest NInt32, the maximum for Int32 members that have no tighter bound.
constexpr NInt32 noLimit = 2147483647;

// The cast gives offsets the signed type of noMember, so -1 can stand in the same column for a
// member that a block lacks.
#define N_FP_OFFSET(block, field) static_cast<NInt32>(offsetof(block, field))
// A member of both blocks; the light id is the full id plus 10000.
#define N_FP_BOTH(field, type, id, full, light, created, minimum, maximum) \
	{#field, MemberType::type, id, id + 10000, N_FP_OFFSET(Params, field), N_FP_OFFSET(LightParams, field), full, \
		light, created, minimum, maximum}
// With noMember as light id and offset, the light pass skips the row, and its light default of 0
// is never stored.
#define N_FP_FULL(field, type, id, full, minimum, maximum) \
	{#field, MemberType::type, id, noMember, N_FP_OFFSET(Params, field), noMember, full, 0, false, minimum, maximum}
// The id is already the light one, with no 10000 added. BadMinutiaeTwoDistance can hold 21403
// because BadMinutiaeEndsDistance, 11403, has no light id of its own.
#define N_FP_LIGHT(field, type, id, light, minimum, maximum) \
	{#field, MemberType::type, noMember, id, noMember, N_FP_OFFSET(LightParams, field), 0, light, false, minimum, \
		maximum}

// The type must match the width of the field in the block, since Store writes by it through a raw
// offset. Ids must stay unique within a block, or one override would write several members.
// Creation members can be declared through N_FP_BOTH alone, and SetCreationDefaults relies on that
// when it uses both offsets unchecked.
const Member members[] = {
	N_FP_BOTH(UareU4KTweaks, Boolean, 10210, 0, 0, false, 0, 1),
	N_FP_BOTH(UareU4KEdgesMinWhite, Byte, 10211, 230, 230, false, 0, 255),
	N_FP_BOTH(UareU4KEdgesWindow, Int32, 10212, 5, 5, false, 0, noLimit),
	N_FP_BOTH(UareU4KEdgesPercent, Int32, 10213, 30, 30, false, 0, 100),
	N_FP_BOTH(UareU4KEdgesSmoothWindow, Int32, 10214, 2, 2, false, 0, noLimit),
	N_FP_FULL(WienerFirst, Boolean, 10301, 0, 0, 1),
	N_FP_BOTH(NormalizationSmoothingWindow, Int32, 10401, 4, 2, false, 0, noLimit),
	N_FP_BOTH(NormalizationWindow, Int32, 10402, 128, 64, false, 0, noLimit),
	N_FP_BOTH(UseOldOrients, Boolean, 10500, 0, 0, true, 0, 1),
	N_FP_BOTH(OrientsWindow, Int32, 10501, 12, 6, false, 0, noLimit),
	N_FP_BOTH(OrientsMinModule, Byte, 10502, 70, 70, false, 0, 255),
	N_FP_BOTH(BadAreaWindow, Int32, 10511, 16, 8, false, 0, noLimit),
	N_FP_BOTH(BadAreaMinCoherence, Byte, 10512, 60, 70, false, 0, 255),
	N_FP_BOTH(BadAreaSPDistance, Int32, 10513, 16, 8, false, 0, noLimit),
	N_FP_BOTH(SPCurvatureWindow, Int32, 10541, 2, 2, false, 0, noLimit),
	N_FP_BOTH(SPDirectionRadius, Int32, 10542, 40, 20, false, 0, noLimit),
	N_FP_BOTH(UseGImage, Boolean, 10600, 1, 1, false, 0, 1),
	N_FP_BOTH(GImageWindow, Int32, 10601, 16, 16, false, 0, noLimit),
	N_FP_BOTH(GImageSmoothingWindow, Int32, 10602, 16, 16, false, 0, noLimit),
	N_FP_BOTH(BinarizationWindow1, Int32, 10701, 3, 1, false, 0, noLimit),
	N_FP_BOTH(BinarizationWindow2, Int32, 10702, 5, 2, false, 0, noLimit),
	N_FP_BOTH(BinarizationWindow3, Int32, 10703, 7, 3, false, 0, noLimit),
	N_FP_BOTH(BinarizationThreshold1, Byte, 10711, 130, 160, false, 0, 255),
	N_FP_BOTH(BinarizationThreshold2, Byte, 10712, 115, 140, false, 0, 255),
	N_FP_BOTH(OrientFilteringWindow, Int32, 10801, 12, 6, false, 0, noLimit),
	N_FP_BOTH(OrientFilteringIterations, Int32, 10802, 2, 3, false, 0, noLimit),
	N_FP_FULL(FilteringOrientsWindow, Int32, 10901, 12, 0, noLimit),
	N_FP_FULL(FilteringMaxCoherence, Byte, 10902, 255, 0, 255),
	N_FP_FULL(FilteringMinCoherence, Byte, 10903, 245, 0, 255),
	N_FP_FULL(FilteringNecessaryIterations, Int32, 10911, 0, 0, 7),
	N_FP_FULL(FilteringAdditionalIterations, Int32, 10912, 4, 0, 7),
	N_FP_BOTH(SkeletonizationMaxIterations, Int32, 11001, 6, 6, false, 0, noLimit),
	N_FP_BOTH(LinesEliminationTraceLength, Int32, 11101, 10, 5, false, 0, noLimit),
	N_FP_BOTH(LinesEliminationMinLength, Int32, 11102, 4, 3, false, 0, noLimit),
	N_FP_BOTH(LinesEliminationWindow, Int32, 11103, 15, 8, false, 0, noLimit),
	N_FP_BOTH(LinesEliminationDirDiff, Byte, 11104, 117, 117, false, 0, 255),
	N_FP_BOTH(EyesEliminationTraceLength, Int32, 11201, 30, 15, false, 0, noLimit),
	N_FP_BOTH(EyesEliminationDir1, Byte, 11202, 117, 117, false, 0, 255),
	N_FP_BOTH(EyesEliminationDir2, Byte, 11203, 100, 100, false, 0, 255),
	N_FP_BOTH(EyesEliminationDir3, Byte, 11204, 75, 75, false, 0, 255),
	N_FP_BOTH(EyesEliminationDir4, Byte, 11205, 53, 53, false, 0, 255),
	N_FP_BOTH(EyesEliminationDir5, Byte, 11206, 32, 32, false, 0, 255),
	N_FP_BOTH(EyesEliminationLength1, Int32, 11207, 10, 5, false, 0, noLimit),
	N_FP_BOTH(EyesEliminationLength2, Int32, 11208, 15, 8, false, 0, noLimit),
	N_FP_BOTH(EyesEliminationLength3, Int32, 11209, 5, 3, false, 0, noLimit),
	N_FP_BOTH(EyesEliminationLengthT, Int32, 11210, 3, 2, false, 0, noLimit),
	N_FP_BOTH(EyesEliminationDirDiff, Byte, 11211, 43, 43, false, 0, 255),
	N_FP_BOTH(LineTraceLength, Int32, 11301, 20, 10, false, 0, noLimit),
	N_FP_BOTH(EndMinLength, Int32, 11302, 20, 9, false, 0, noLimit),
	N_FP_BOTH(BranchMinLength, Int32, 11303, 10, 5, false, 0, noLimit),
	N_FP_BOTH(TraceCorrectLength, Boolean, 11304, 0, 0, true, 0, 1),
	N_FP_BOTH(UseOldDirCompute, Boolean, 11305, 0, 0, true, 0, 1),
	N_FP_BOTH(UseBranchHeuristics, Boolean, 11306, 1, 1, true, 0, 1),
	N_FP_BOTH(MinutiaQualityWindow, Int32, 11311, 16, 8, false, 0, noLimit),
	N_FP_BOTH(MinutiaCurvatureWindow, Int32, 11321, 10, 5, false, 0, noLimit),
	N_FP_BOTH(BadMinutiaeDistance, Int32, 11401, 15, 8, false, 0, noLimit),
	N_FP_BOTH(BadMinutiaeCount, Int32, 11402, 5, 5, false, 1, noLimit),
	N_FP_LIGHT(BadMinutiaeTwoDistance, Int32, 21403, 3, 0, noLimit),
	N_FP_FULL(BadMinutiaeEndsDistance, Int32, 11403, 3, 0, noLimit),
	N_FP_FULL(BadMinutiaeBifurcationsDistance, Int32, 11404, 6, 0, noLimit),
	N_FP_FULL(BadMinutiaeDirDiff, Byte, 11405, 21, 0, 255),
	N_FP_BOTH(BadMinutiaeEdgeDistance, Int32, 11406, 10, 5, false, 0, noLimit),
	N_FP_BOTH(RidgeCountsPWA, Boolean, 18000, 1, 1, true, 0, 1),
	N_FP_BOTH(RidgeCountsWindow, Int32, 18001, 4, 2, false, 0, noLimit),
	N_FP_BOTH(RidgeCountsEdge, Int32, 18002, 10, 5, false, 0, noLimit),
	N_FP_BOTH(DoNotInvertInvertedMinutiaTypes, Boolean, 19200, 0, 0, true, 0, 1),
};

// A mode needs no overrides: 900, for one, gets the general defaults in both blocks. The setters
// do not consult this list, so a value missing here is not refused but also yields the general
// defaults.
const Mode modes[] = {{0, "General"}, {100, "DigitalPersona U.are.U"}, {200, "BiometriKa FX2000"},
	{201, "BiometriKa FX3000"}, {300, "Keytronic SecureDesktop"}, {400, "Identix TouchView"},
	{401, "Identix DFR2090"}, {500, "PreciseBiometrics 100CS"}, {600, "Upek TouchChip"},
	{700, "IdenticatorTechnology DF90"}, {800, "Authentec AF-S2"}, {810, "Authentec AES4000"},
	{811, "Authentec AES2501B"}, {900, "Atmel FingerChip"}, {1000, "BMF BLP100"}, {1100, "Secugen Hamster"},
	{1200, "Ethentica"}, {1300, "CrossMatch Verifier 300"}, {1400, "Nitgen Fingkey Hamster"},
	{1500, "Testech Bio-i"}, {1600, "Digent Izzix"}, {1700, "Startek FM200"}, {1800, "Fujitsu MBF200"},
	{1900, "Futronic FS80"}, {2000, "LighTuning LTT-C500"}, {2100, "Tacoma CMOS"}};

// One mode's value for one member of one block.
struct Override
{
	// Compared for equality with the requested mode, so a family of readers such as 800, 810 and
	// 811 shares nothing unless the rows are repeated.
	NUInt32 mode;
	bool light;
	// The id within the block that light selects: the same member is 10502 in a full row and 20502
	// in a light one.
	NInt32 id;
	// Stored without a check against the member's minimum and maximum.
	NInt32 value;
};

// The full and light rows of a mode are independent: mode 600 tunes the full block and leaves the
// light one at its general defaults. Rows that repeat a general default, such as 70 for 10502 in
// mode 201, change nothing.
const Override overrides[] = {
	{100, false, 10210, 1},
	{200, false, 10502, 50}, {200, false, 10512, 60},
	{201, false, 10502, 70}, {201, false, 10512, 70},
	{300, false, 10502, 50}, {300, false, 10512, 80}, {300, false, 10711, 102}, {300, false, 10712, 92},
	{400, false, 10502, 70}, {400, false, 10512, 30}, {400, false, 10711, 145}, {400, false, 10712, 115},
	{500, false, 10502, 70}, {500, false, 10512, 70},
	{600, false, 10502, 60}, {600, false, 10512, 70},
	{700, false, 10502, 70}, {700, false, 10512, 60}, {700, false, 10711, 147}, {700, false, 10712, 126},
	{800, false, 10502, 40}, {800, false, 10512, 40},
	{810, false, 10502, 40}, {810, false, 10512, 40},
	{1000, false, 10502, 60}, {1000, false, 10512, 60},
	{1100, false, 10502, 40}, {1100, false, 10512, 50},
	{100, true, 20210, 1}, {100, true, 20502, 80}, {100, true, 20501, 8}, {100, true, 20801, 8},
	{201, true, 20502, 60}, {201, true, 20512, 70},
	{810, true, 20502, 40}, {810, true, 20512, 40},
	{1000, true, 20502, 50}, {1000, true, 20512, 60},
	{1100, true, 20502, 60}, {1100, true, 20512, 80},
};

// Writes one byte for a Byte member and four for Boolean and Int32, so a Boolean field has to be
// as wide as NInt32. The offset must be a real one: noMember would write in front of the block.
void Store(void *block, NInt32 offset, MemberType type, NInt32 value) noexcept
{
	NByte *place = static_cast<NByte *>(block) + offset;
	if (type == MemberType::Byte)
	{
		*place = static_cast<NByte>(value);
		return;
	}
	// A byte copy needs no typed pointer into the block, which is known here only as raw memory.
	memcpy(place, &value, sizeof value);
}

// Writes the general defaults of one block, then its overrides of mode.
void SetBlockDefaults(NUInt32 mode, bool light, void *block) noexcept
{
	// This pass has to come first, since the overrides replace what it writes. It also clears what
	// an earlier mode left behind: going from mode 300 to 0 brings BadAreaMinCoherence in Params
	// back from 80 to 60.
	for (const Member &member : members)
	{
		const NInt32 offset = light ? member.lightOffset : member.paramsOffset;
		// Rows the block lacks have no place to write to, and creation members must survive a
		// change of mode.
		if (offset == noMember || member.setAtCreation) continue;
		Store(block, offset, member.type, light ? member.lightDefault : member.paramsDefault);
	}
	for (const Override &entry : overrides)
	{
		if (entry.mode != mode || entry.light != light) continue;
		for (const Member &member : members)
		{
			// A match also proves that the block has the member, because no override uses noMember
			// as its id; the offset below is then valid.
			if ((light ? member.lightId : member.paramsId) != entry.id) continue;
			Store(block, light ? member.lightOffset : member.paramsOffset, member.type, entry.value);
		}
	}
}

}

const Member *Members(NInt32 *pCount) noexcept
{
	*pCount = static_cast<NInt32>(sizeof members / sizeof members[0]);
	return members;
}

const Mode *Modes(NInt32 *pCount) noexcept
{
	*pCount = static_cast<NInt32>(sizeof modes / sizeof modes[0]);
	return modes;
}

// A linear search over the short table; the values are sparse, so a range check would not do.
bool IsMode(NUInt32 value) noexcept
{
	for (const Mode &mode : modes)
	{
		if (mode.value == value) return true;
	}
	return false;
}

void SetParamsDefaults(NUInt32 mode, Params &params, NByte &cropMaxVariance) noexcept
{
	SetBlockDefaults(mode, false, &params);
	// This value lies outside Params and has no row in the table, so it is set by hand, to the
	// same 50 for each mode.
	cropMaxVariance = 50;
}

void SetLightParamsDefaults(NUInt32 mode, LightParams &params) noexcept
{
	SetBlockDefaults(mode, true, &params);
}

// Takes both blocks at once because each creation member exists in both. No mode plays a part, and
// members without the flag are left as they were.
void SetCreationDefaults(Params &params, LightParams &lightParams) noexcept
{
	for (const Member &member : members)
	{
		if (!member.setAtCreation) continue;
		Store(&params, member.paramsOffset, member.type, member.paramsDefault);
		Store(&lightParams, member.lightOffset, member.type, member.lightDefault);
	}
}

}
