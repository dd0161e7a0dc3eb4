#ifndef VOICE_PHRASES_H_INCLUDED
#define VOICE_PHRASES_H_INCLUDED

// Comparison of voice templates: the records of a probe and of one gallery
// template become phrases (records grouped by phrase id, with their mean
// covariance per item, its inverse and the roots of its diagonal), compared
// by a correlation similarity between phrases and a binary alignment
// similarity between records.  Phrases and their records are reused from
// one template to the next, so memory only grows to the largest template.

#include <NList.h>
#include <NSRecord.h>

namespace Biometrics
{

// The dimension every compared record must have: a binary word holds the
// sign and significance bits of 24 coefficients.
constexpr NInt voiceMatchDimension = 24;

struct VoicePhraseSlot
{
	NInt partnerPhrase;
	NInt partnerRecord;
	double score;
};

struct VoicePhrase
{
	NInt empty;
	NInt32 phraseId;
	NInt recordsInUse;
	NInt items;
	NInt c;
	NInt m;
	NList records;       // HNSRecord in matching form, owned
	NList recordIndexes; // NInt, each record's index in its template
	NList mean;          // items x c doubles
	NList inverse;       // items x c doubles
	NList roots;         // items x m doubles
	VoicePhraseSlot slots[4];
};

struct VoicePhraseSet
{
	NList gallery; // VoicePhrase *, owned
	NList probe;   // VoicePhrase *, owned
	NInt galleryUseCount;
	NInt probeUseCount;
	double *pWrk;
	double *pWrk1;
	NInt wrkLengthAllocated;
	NInt *pBinSimWrk;
	NInt binSimWrkLengthAllocated;
};

inline VoicePhrase *PhraseAt(const NList &list, NInt index) noexcept
{
	return static_cast<VoicePhrase **>(list.items)[index];
}

inline HNSRecord PhraseRecord(const VoicePhrase &phrase, NInt index) noexcept
{
	return static_cast<HNSRecord *>(phrase.records.items)[index];
}

NResult VoicePhraseSetCreate(VoicePhraseSet **ppData) noexcept;
void VoicePhraseSetFree(VoicePhraseSet *pData) noexcept;
// Adds a stored record to the probe or gallery side: probe records of one
// non-zero phrase id share a phrase, every gallery record has its own.
NResult VoicePhraseSetAddRecord(VoicePhraseSet *ppData, const void *pBuffer, NSizeType bufferSize, NInt recordIndex,
	NBool probe) noexcept;
// Refills the probe side from a template's records and prepares it.
NResult VoicePhraseSetLoadProbe(VoicePhraseSet *pData, const void *const *arBuffers, const NSizeType *arSizes,
	NInt count) noexcept;
NResult VoicePhrasePrepare(VoicePhrase *pPhrase, double **ppWrk, double **ppWrk1, NInt *pWrkLengthAllocated) noexcept;
void VoicePhraseClearSlots(VoicePhrase &phrase) noexcept;

// Correlation-profile and sphericity similarity of two prepared phrases.
NResult VoiceCorrelSim(const VoicePhrase *pProbePhrase, const VoicePhrase *pGalleryPhrase, double *pCorrelSim) noexcept;
// Forward and reverse alignment of the records' binary words at a frame
// step; the work area only grows.
NResult VoiceBinSim(HNSRecord pGalRecord, HNSRecord pProbeRecord, NInt frameStep, NInt **ppBinSimWrk,
	NInt *pBinSimWrkLengthAllocated, double *pBinSim) noexcept;
// +1 for each coefficient significant in both words with equal signs, -1
// for opposite signs; index (significance byte << 8) | sign-difference byte.
const NSByte *VoiceSignTable() noexcept;

}

#endif
