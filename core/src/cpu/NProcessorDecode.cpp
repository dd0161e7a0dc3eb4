/*
 * Turns captured CPUID register values into a processor record without touching the hardware. The
 * record is cleared first, and the helpers then write straight into it, so whatever a helper skips
 * stays zero. The vendor is decoded before the rest because it decides how the signature is split
 * and which further leaves are used. Leaves beyond the first of each range are read only when the
 * highest leaf number reported for that range covers them.
 */
#include "cpu/NProcessorDecode.h"

#include <string.h>

namespace {

struct NVendorRow
{
	const char *text;
	NProcessorVendor vendor;
};

// Compared in this order; the first match wins.
const NVendorRow vendorRows[] = {
	{"GenuineIntel", npvIntel},
	{"AuthenticAMD", npvAmd},
	{"VIA VIA VIA ", npvVia},
	{"SiS SiS SiS ", npvSis},
	{"GenuineTMx86", npvTransmeta},
	{"TransmetaCPU", npvTransmeta},
	{"CyrixInstead", npvCyrix},
	{"UMC UMC UMC ", npvUmc},
	{"NexGenDriven", npvNexGen},
	{"CentaurHauls", npvCentaur},
	{"RiseRiseRise", npvRise},
	{"Geode by NSC", npvNsc},
};

const NUInt32 extendedFeatureLeaf = 0x80000001u;
const NUInt32 lastBrandLeaf = 0x80000004u;

NBool Bit(NUInt32 value, int bit)
{
	return (value >> bit) & 1u;
}

// Takes bitCount bits starting at firstBit: Field(0x000306A9, 4, 4) gives 0xA. The count must stay
// below 32, because shifting a 32-bit one by 32 is undefined.
NUInt32 Field(NUInt32 value, int firstBit, int bitCount)
{
	return (value >> firstBit) & ((1u << bitCount) - 1u);
}

// Registers hold their text bytes lowest byte first.
NAChar *AppendRegisterText(NAChar *pDst, NUInt32 value)
{
	// The value 0x756E6547 yields the characters G, e, n, u. No terminator is written; the
	// returned position lets calls be chained, and the caller ends the text.
	for (int i = 0; i < 4; i++)
		*pDst++ = static_cast<NAChar>(Field(value, 8 * i, 8));
	return pDst;
}

void DecodeVendor(const NCpuidRegisters &leaf0, NProcessorRecord *pRecord)
{
	NAChar *p = pRecord->vendorString;
	// CPUID spreads the vendor text over ebx, edx and ecx in that order, not alphabetically:
	// "Genu", "ineI", "ntel".
	p = AppendRegisterText(p, leaf0.ebx);
	p = AppendRegisterText(p, leaf0.edx);
	p = AppendRegisterText(p, leaf0.ecx);
	*p = '\0';
	for (const NVendorRow &row : vendorRows)
	{
		// Table texts must be exactly 12 characters, including padding spaces, since the
		// comparison covers that length and leaves out the terminator.
		if (memcmp(pRecord->vendorString, row.text, N_PROCESSOR_VENDOR_STRING_LENGTH) == 0)
		{
			pRecord->vendor = row.vendor;
			return;
		}
	}
	// The text itself is kept, so an unlisted vendor can still be reported by name.
	pRecord->vendor = npvOther;
}

// The leaf-1 bits that every x86 vendor defines alike.
void DecodeCommonFeatures(const NCpuidRegisters &leaf1, NProcessorRecord *pRecord)
{
	pRecord->hasMmx = Bit(leaf1.edx, 23);
	pRecord->hasSse = Bit(leaf1.edx, 25);
	pRecord->hasSse2 = Bit(leaf1.edx, 26);
	pRecord->hasSse3 = Bit(leaf1.ecx, 0);
	pRecord->hasSsse3 = Bit(leaf1.ecx, 9);
	pRecord->hasSse41 = Bit(leaf1.ecx, 19);
	pRecord->hasPopcnt = Bit(leaf1.ecx, 23);
}

// Adds the extended fields to the base ones: 0x000306A9 gives family 0 + 6 = 6, model 3 * 16 + 10
// = 58 and stepping 9.
void DecodeIntelSignature(NUInt32 eax, NProcessorRecord *pRecord)
{
	pRecord->family = static_cast<NInt>(Field(eax, 20, 8) + Field(eax, 8, 4));
	pRecord->model = static_cast<NInt>(Field(eax, 16, 4) * 16 + Field(eax, 4, 4));
	pRecord->stepping = static_cast<NInt>(Field(eax, 0, 4));
}

// The extended family and model count only for base family 15.
void DecodeAmdSignature(NUInt32 eax, NProcessorRecord *pRecord)
{
	NUInt32 baseFamily = Field(eax, 8, 4);
	NUInt32 baseModel = Field(eax, 4, 4);
	bool extended = baseFamily == 15;
	// For 0x00870F10 the base family is 15, so the family is 8 + 15 = 23 and the model 7 * 16 + 1
	// = 113.
	pRecord->family = static_cast<NInt>(extended ? Field(eax, 20, 8) + 15 : baseFamily);
	pRecord->model = static_cast<NInt>(extended ? Field(eax, 16, 4) * 16 + baseModel : baseModel);
	pRecord->stepping = static_cast<NInt>(Field(eax, 0, 4));
}

void DecodeAmdExtendedFeatures(const NCpuidRegisters &leaf, NProcessorRecord *pRecord)
{
	pRecord->has3DNow = Bit(leaf.edx, 31);
	pRecord->hasLzcnt = Bit(leaf.ecx, 5);
	pRecord->hasSse4a = Bit(leaf.ecx, 6);
	pRecord->hasSse5 = Bit(leaf.ecx, 11);
}

void DecodeBrand(const NCpuidRegisters (&leaves)[3], NProcessorRecord *pRecord)
{
	// Three leaves of four registers give 48 characters, which fill the buffer up to the last
	// place, kept for the terminator.
	NAChar *p = pRecord->brandString;
	for (const NCpuidRegisters &leaf : leaves)
	{
		p = AppendRegisterText(p, leaf.eax);
		p = AppendRegisterText(p, leaf.ebx);
		p = AppendRegisterText(p, leaf.ecx);
		p = AppendRegisterText(p, leaf.edx);
	}
	*p = '\0';
}

} // namespace

void NProcessorDecode(const NCpuidAnswers &answers, NProcessorRecord *pRecord) noexcept
{
	*pRecord = NProcessorRecord{};
	pRecord->processorCount = answers.processorCount;
	DecodeVendor(answers.leaf0, pRecord);

	NUInt32 highestLeaf = answers.leaf0.eax;
	NUInt32 highestExtendedLeaf = answers.extendedLeaf0.eax;
	bool hasLeaf1 = highestLeaf >= 1;
	switch (pRecord->vendor)
	{
	case npvIntel:
		if (hasLeaf1)
		{
			DecodeIntelSignature(answers.leaf1.eax, pRecord);
			DecodeCommonFeatures(answers.leaf1, pRecord);
			pRecord->hasSse42 = Bit(answers.leaf1.ecx, 20);
		}
		break;
	case npvAmd:
		if (hasLeaf1)
		{
			DecodeAmdSignature(answers.leaf1.eax, pRecord);
			DecodeCommonFeatures(answers.leaf1, pRecord);
		}
		if (highestExtendedLeaf >= extendedFeatureLeaf)
			DecodeAmdExtendedFeatures(answers.extendedLeaf1, pRecord);
		break;
	default:
		// SSE2 is part of x86-64 itself and the engine will not run without
		// it, so the architectural leaf-1 bits are read for every vendor.
		if (hasLeaf1)
			DecodeCommonFeatures(answers.leaf1, pRecord);
		// Returning here skips the brand text too, so for these vendors the family, model and
		// stepping stay zero and the brand string stays empty.
		return;
	}
	if (highestExtendedLeaf >= lastBrandLeaf)
		DecodeBrand(answers.brandLeaves, pRecord);
}
