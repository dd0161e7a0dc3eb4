/*
 * Builds, validates, measures and names sound formats, which are sample formats held to narrower
 * rules. NSoundFormatIsValid is where those rules stand together: one channel for mono or two for
 * stereo, no extra channel, no palette indices, no separate planes and at least 8 bits a channel.
 * CheckSoundFormat turns its answer into an error that names the caller's parameter, and the size
 * and string functions build on these two. The packing and the arithmetic are left to the
 * NSampleFormat functions.
 */
#include <NSoundFormat.h>

#include "MediaCheck.h"
#include "MediaText.h"
#include "sound/SoundFormatRules.h"

#include <stdio.h>

NResult NMediaSound::CheckSoundFormat(NSoundFormat soundFormat, const char *name) noexcept
{
	if (NSoundFormatIsValid(soundFormat)) return N_OK;
	// A name too long for the buffer is cut by snprintf, which still ends the text with a zero.
	char message[64];
	snprintf(message, sizeof(message), "%s is invalid", name);
	return NSetError(N_E_ARGUMENT, message, name);
}

NResult NSoundFormatMake(NSoundType soundType, NInt channelCount, NChannelFormat channelFormat, NInt bitsPerChannel,
	NSoundFormat *pValue) noexcept
{
	// As an unsigned number a negative soundType becomes very large, so one comparison refuses
	// both ends of the range.
	if (static_cast<NUInt32>(soundType) > nstStereo)
		return NSetError(N_E_INVALID_ENUM_ARGUMENT, "soundType is an invalid enum value", "soundType");
	// Runs before the sound rules below, so an error in the general sample format is the one
	// reported when both kinds apply.
	N_CHECK(NSampleFormatMake(soundType, necNone, channelCount, channelFormat, bitsPerChannel, 0, NFalse, pValue));
	if (bitsPerChannel < 8) return NSetError(N_E_NOT_SUPPORTED, "Less than 8 bitsPerChannnel is not supported");
	if (soundType == nstMono && channelCount != 1)
		return NSetError(N_E_ARGUMENT, "Mono soundType with channelCount different from one");
	if (soundType == nstStereo && channelCount != 2)
		return NSetError(N_E_ARGUMENT, "Stereo soundType with channelCount different from two");
	if (soundType == nstUndefined) return NSetError(N_E_NOT_IMPLEMENTED);
	return N_OK;
}

NBool NSoundFormatIsValid(NSoundFormat value) noexcept
{
	const NUInt32 soundType = NSampleFormatGetSampleType(value);
	const NUInt32 channelCount = NSampleFormatGetChannelCount(value);
	// Ties the type to its channel count: stereo with one channel fails, and so does any type
	// other than mono or stereo.
	const bool typeFits = (soundType == nstMono && channelCount == 1) || (soundType == nstStereo && channelCount == 2);
	return typeFits && NSampleFormatIsValid(value) && NSampleFormatGetExtraChannel(value) == necNone
			&& !NSampleFormatIsIndexed(value) && !NSampleFormatIsSeparated(value)
			&& NSampleFormatGetBitsPerChannel(value) >= 8
		? NTrue
		: NFalse;
}

NSoundType NSoundFormatGetSoundType(NSoundFormat value) noexcept
{
	return static_cast<NSoundType>(NSampleFormatGetSampleType(value));
}

NResult NSoundFormatGetSize(NSoundFormat soundFormat, NInt length, NSizeType *pValue) noexcept
{
	N_CHECK(NMediaSound::CheckSoundFormat(soundFormat, "soundFormat"));
	if (length < 0) return NSetError(N_E_ARGUMENT_OUT_OF_RANGE, "length is less than zero", "length");
	// length is known to be non-negative here, so the cast to unsigned keeps its value.
	return NSampleFormatGetRowSize(soundFormat, static_cast<NUInt32>(length), 1, pValue);
}

NResult NCalcSoundSize(NUInt32 bitsPerSample, NInt length, NSizeType *pValue) noexcept
{
	if (length < 0) return NSetError(N_E_ARGUMENT_OUT_OF_RANGE, "length is less than zero", "length");
	return NSampleFormatCalcRowSize(bitsPerSample, static_cast<NUInt32>(length), 1, pValue);
}

namespace
{

template <typename TChar>
NInt SoundFormatToString(NSoundFormat value, TChar *szValue, NInt valueLength) noexcept
{
	const TChar *typeName = nullptr;
	// An invalid format is not refused here: typeName stays null and the general function still
	// gets the value.
	if (NSoundFormatIsValid(value))
		typeName = NSoundFormatGetSoundType(value) == nstMono ? N_MEDIA_LITERAL(TChar, "Mono")
															   : N_MEDIA_LITERAL(TChar, "Stereo");
	// Decided at compile time for each TChar; the other call is discarded, which it must be
	// because its pointer types would not match.
	if constexpr (sizeof(TChar) == sizeof(NAChar))
		return NSampleFormatToStringA(value, typeName, szValue, valueLength);
	else
		return NSampleFormatToStringW(value, typeName, szValue, valueLength);
}

}

NInt NSoundFormatToStringA(NSoundFormat value, const NAChar *, NAChar *szValue, NInt valueLength) noexcept
{
	return SoundFormatToString(value, szValue, valueLength);
}

NInt NSoundFormatToStringW(NSoundFormat value, const NWChar *, NWChar *szValue, NInt valueLength) noexcept
{
	return SoundFormatToString(value, szValue, valueLength);
}
