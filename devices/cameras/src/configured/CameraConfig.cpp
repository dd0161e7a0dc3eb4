/*
 * Reads a configuration file into one reusable section object and passes it to a callback at each
 * section end. CameraConfigRead finds the file and loops over the reader's items,
 * CameraConfigReading stores them in the section, and the callback queries the section by key.
 * Values and their given flags sit in vectors parallel to the key lists, so an index found in a
 * key list also selects the value. The next section start clears those values, so a callback must
 * copy what it wants to keep.
 */
#include "CameraConfig.h"

#include <NCheck.h>
#include <NConfigReader.h>
#include <NDevices.h>
#include <NFiles.h>
#include <NMemory.h>
#include <NObject.h>
#include <NPluginManager.h>
#include <NScoped.hpp>
#include <NStrings.h>

#include <memory>

namespace
{

// Folds only A to Z, by adding 32 ('K', 75, becomes 'k', 107); other characters must match
// exactly.
bool SameName(const std::u16string &a, const char *b) noexcept
{
	size_t i = 0;
	for (; i < a.size() && b[i]; ++i)
	{
		char16_t x = a[i], y = static_cast<unsigned char>(b[i]);
		if (x >= 'A' && x <= 'Z') x += 32;
		if (y >= 'A' && y <= 'Z') y += 32;
		if (x != y) return false;
	}
	// Both must end together: "Port" against "Ports" leaves the loop at i = 4 with 's' still
	// unread, so they differ.
	return i == a.size() && !b[i];
}

// Calls get twice, first with no buffer to learn the length, then to copy. A length of 5 makes a
// string of 6 units, leaving room for the terminator, which the final resize cuts off. Negative
// results from get are returned unchanged.
template <typename Get>
NResult ReadText(HNConfigReader hReader, Get get, std::u16string *pValue) noexcept
{
	const NInt length = get(hReader, nullptr, 0);
	if (length < 0) return length;
	try
	{
		pValue->assign(static_cast<size_t>(length) + 1, u'\0');
	}
	catch (...)
	{
		return NSetError(N_E_OUT_OF_MEMORY);
	}
	const NInt written = get(hReader, reinterpret_cast<NWChar *>(pValue->data()), length + 1);
	if (written < 0) return written;
	pValue->resize(static_cast<size_t>(written));
	return N_OK;
}

using Owned = std::unique_ptr<NWChar, void (*)(void *)>;

NResult ConfigFileName(const NWChar *szPlugPath, const NWChar *szFileName, Owned *pName) noexcept
{
	NWChar *szDirectory = nullptr;
	if (szPlugPath)
		N_CHECK(NPathGetDirectoryNameW(szPlugPath, &szDirectory));
	else
	{
		HNPluginManager hManager = nullptr;
		N_CHECK(NDeviceManagerGetPluginManager(&hManager));
		const NInt length = NPluginManagerGetPluginSearchDirectoryW(hManager, nullptr, 0);
		if (length < 0) return length;
		N_CHECK(NAlloc((static_cast<NSizeType>(length) + 1) * sizeof(NWChar), reinterpret_cast<void **>(&szDirectory)));
		const NResult result = NPluginManagerGetPluginSearchDirectoryW(hManager, szDirectory, length + 1);
		if (result < 0)
		{
			NFree(szDirectory);
			return result;
		}
	}
	// From here the directory is freed on every return, including a failed combine.
	Owned directory(szDirectory, NFree);
	NWChar *szName = nullptr;
	N_CHECK(NPathCombineW(szDirectory ? szDirectory : u"", szFileName, &szName));
	pName->reset(szName);
	return N_OK;
}

}

// textKeys must be a list ended by a null pointer; booleanKeys may itself be null. Only the
// pointers are stored, so the key strings must outlive the section.
CameraConfigSection::CameraConfigSection(const char *const *textKeys, const char *const *booleanKeys)
{
	for (; *textKeys; ++textKeys) textKeys_.push_back(*textKeys);
	for (; booleanKeys && *booleanKeys; ++booleanKeys) booleanKeys_.push_back(*booleanKeys);
	texts_.resize(textKeys_.size());
	textOrder_.resize(textKeys_.size());
	booleans_.resize(booleanKeys_.size());
}

bool CameraConfigSection::IsNamed(const char *name) const noexcept
{
	return SameName(name_, name);
}

// A key given with an empty value yields a pointer to an empty string, not null. A key missing
// from the constructor's list looks the same as one not given.
const std::u16string *CameraConfigSection::Text(const char *key) const noexcept
{
	for (size_t i = 0; i < textKeys_.size(); ++i)
		if (SameName(std::u16string(key, key + std::char_traits<char>::length(key)), textKeys_[i]))
			return texts_[i].first ? &texts_[i].second : nullptr;
	return nullptr;
}

// Returns the caller's own pointer, key or otherKey. If key has order 2 and otherKey order 0, key
// is picked first and then replaced, since 0 < 2.
const char *CameraConfigSection::FirstGiven(const char *key, const char *otherKey) const noexcept
{
	const char *first = nullptr;
	int firstOrder = 0;
	for (const char *name : {key, otherKey})
		for (size_t i = 0; i < textKeys_.size(); ++i)
			if (SameName(std::u16string(name, name + std::char_traits<char>::length(name)), textKeys_[i]) &&
				texts_[i].first && (!first || textOrder_[i] < firstOrder))
				first = name, firstOrder = textOrder_[i];
	return first;
}

bool CameraConfigSection::Boolean(const char *key, bool fallback) const noexcept
{
	for (size_t i = 0; i < booleanKeys_.size(); ++i)
		if (SameName(std::u16string(key, key + std::char_traits<char>::length(key)), booleanKeys_[i]))
			return booleans_[i].first ? booleans_[i].second : fallback;
	return fallback;
}

NResult CameraConfigSection::Narrow(const std::u16string &text, std::string *pValue) noexcept
{
	NAChar *szValue = nullptr;
	N_CHECK(NStrOrCharsAFromStrOrCharsW(reinterpret_cast<const NWChar *>(text.c_str()), static_cast<NInt>(text.size()),
		&szValue, NTrue));
	NResult result = N_OK;
	try
	{
		pValue->assign(szValue);
	}
	catch (...)
	{
		// Recorded rather than returned at once, so that the converted buffer is still freed
		// below.
		result = NSetError(N_E_OUT_OF_MEMORY);
	}
	NFree(szValue);
	return result;
}

class CameraConfigReading
{
public:
	static void Restart(CameraConfigSection &section) noexcept
	{
		// textOrder_ keeps its old numbers, which are read only where a text's flag is set.
		for (auto &text : section.texts_) text = {false, {}};
		section.textsGiven_ = 0;
		for (auto &value : section.booleans_) value = {false, false};
	}

	static NResult TakeKey(HNConfigReader hReader, CameraConfigSection &section) noexcept
	{
		std::u16string key;
		N_CHECK(ReadText(hReader, NConfigReaderGetKeyW, &key));
		for (size_t i = 0; i < section.textKeys_.size(); ++i)
			if (SameName(key, section.textKeys_[i]))
			{
				// A repeated text key is skipped before its value is read.
				if (section.texts_[i].first) return N_OK;
				N_CHECK(ReadText(hReader, NConfigReaderGetValueW, &section.texts_[i].second));
				// Set only after the value was read, so a failed read leaves the key as not given.
				section.texts_[i].first = true;
				section.textOrder_[i] = section.textsGiven_++;
				return N_OK;
			}
		for (size_t i = 0; i < section.booleanKeys_.size(); ++i)
			if (SameName(key, section.booleanKeys_[i]))
			{
				NBool value = NFalse, parsed = NFalse;
				N_CHECK(NConfigReaderTryGetValueAsBoolean(hReader, &value, &parsed));
				if (parsed) section.booleans_[i] = {true, value != NFalse};
				return N_OK;
			}
		// Unknown keys are ignored, not treated as errors.
		return N_OK;
	}

	static NResult TakeSection(HNConfigReader hReader, CameraConfigSection &section) noexcept
	{
		return ReadText(hReader, NConfigReaderGetSectionW, &section.name_);
	}
};

bool CameraConfigPresent(const NWChar *szPlugPath, const NWChar *szFileName) noexcept
{
	NKeptError kept;
	Owned name(nullptr, NFree);
	NBool file = NTrue, directory = NFalse;
	if (ConfigFileName(szPlugPath, szFileName, &name) < 0 || NFileExistsW(name.get(), &file) < 0 ||
		NDirectoryExistsW(name.get(), &directory) < 0)
		return true;
	return file || directory;
}

NResult CameraConfigRead(const NWChar *szPlugPath, const NWChar *szFileName, CameraConfigSection &section,
	const std::function<NResult(const CameraConfigSection &)> &onSectionEnd, bool optional) noexcept
{
	Owned name(nullptr, NFree);
	N_CHECK(ConfigFileName(szPlugPath, szFileName, &name));
	NBool exists = NTrue;
	if (optional) N_CHECK(NFileExistsW(name.get(), &exists));
	// Without optional, exists stays true and a missing file is left for the reader's creation to
	// report.
	if (!exists) return N_OK;
	NHalfMadeObject reader;
	N_CHECK(NConfigReaderCreateFromFileW(name.get(), reader.Out()));
	// Clears what an earlier read left in the caller's section.
	CameraConfigReading::Restart(section);
	for (;;)
	{
		NConfigReaderState state{};
		N_CHECK(NConfigReaderRead(reader.Get(), &state));
		switch (state)
		{
		case ncrsKeyValue: N_CHECK(CameraConfigReading::TakeKey(reader.Get(), section)); break;
		case ncrsSectionStart:
			CameraConfigReading::Restart(section);
			N_CHECK(CameraConfigReading::TakeSection(reader.Get(), section));
			break;
		case ncrsSectionEnd:
			N_CHECK(CameraConfigReading::TakeSection(reader.Get(), section));
			// A negative result stops the read, though earlier sections have already been
			// delivered. The callback must not let an exception out, as this function is noexcept.
			N_CHECK(onSectionEnd(section));
			break;
		// Any state other than the three above ends the read as a success.
		default: return N_OK;
		}
	}
}
