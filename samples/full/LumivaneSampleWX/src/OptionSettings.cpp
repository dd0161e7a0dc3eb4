#include "OptionSettings.h"

#include "OptionsDlg.h"
#include "SampleGlobals.h"

#include <wxLVEngine.h>
#include <wxNExceptions.h>
#include <wx/app.h>
#include <wx/config.h>
#include <wx/gdicmn.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace Tessivar::Samples
{

namespace
{

enum class Kind
{
	Boolean,
	Integer,
	Double
};

// An engine setting: its key in the configuration and the value it starts
// from when the key is missing and after Reset.
struct EngineOption
{
	const wchar_t *key;
	NUInt32 id;
	Kind kind;
	NDouble (*startValue)();
	// Whether the engine can work with a value; NULL when it can with any.
	bool (*usable)(NDouble) = nullptr;
};

// In the order they are loaded.
const EngineOption engineOptions[] = {
	{L"EnhanceMask", LV_ENGINE_PARAMETER_ENHANCE_MASK, Kind::Boolean, [] { return 0.0; }},
	{L"LrnMode", LV_ENGINE_PARAMETER_LRN_MODE, Kind::Integer, [] { return 0.0; }},
	{L"UseTracking", LV_ENGINE_PARAMETER_USE_TRACKING, Kind::Boolean, [] { return 0.0; }},
	{L"RecSpeed", LV_ENGINE_PARAMETER_REC_SPEED, Kind::Integer, [] { return 256.0; }},
	{L"TransformType", LV_ENGINE_PARAMETER_REC_TRANSFORM_TYPE, Kind::Integer, [] { return 0.0; }},
	{L"LrnFeatureType", LV_ENGINE_PARAMETER_LRN_FEATURE_TYPE, Kind::Integer,
		[] { return static_cast<NDouble>(Options().lrnFeatureTypeDefault); }},
	{L"LrnShapeScalingLevel", LV_ENGINE_PARAMETER_LRN_SHAPE_SCALING_LEVEL, Kind::Integer, [] { return 0.0; }},
	{L"LrnImageRescaleFactor", LV_ENGINE_PARAMETER_LRN_IMAGE_RESCALE_FACTOR, Kind::Double,
		[] { return Options().lrnImageRescaleFactorDefault; }, IsUsableRescaleFactor},
	{L"RecFeatureType", LV_ENGINE_PARAMETER_REC_FEATURE_TYPE, Kind::Integer,
		[] { return static_cast<NDouble>(Options().recFeatureTypeDefault); }},
	{L"RecShapeScalingLevel", LV_ENGINE_PARAMETER_REC_SHAPE_SCALING_LEVEL, Kind::Integer, [] { return 0.0; }},
	{L"RecImageRescaleFactor", LV_ENGINE_PARAMETER_REC_IMAGE_RESCALE_FACTOR, Kind::Double,
		[] { return Options().recImageRescaleFactorDefault; }, IsUsableRescaleFactor},
	{L"RecNumberOfThreads", LV_ENGINE_PARAMETER_NUM_THREADS, Kind::Integer,
		[] { return static_cast<NDouble>(Options().numThreadsDefault); }},
};

// The configuration is outside input: a number of any size or none.
NInt32 ToInt32(NDouble value)
{
	if (std::isnan(value)) return 0;
	return static_cast<NInt32>(std::clamp<NDouble>(value, std::numeric_limits<NInt32>::min(),
		std::numeric_limits<NInt32>::max()));
}

NDouble ReadEngine(const EngineOption &option)
{
	switch (option.kind)
	{
	case Kind::Boolean: return TheEngine().GetParameter<bool>(option.id) ? 1.0 : 0.0;
	case Kind::Integer: return TheEngine().GetParameter<NInt32>(option.id);
	case Kind::Double: return TheEngine().GetParameter<NDouble>(option.id);
	}
	return 0.0;
}

// A stored value the program cannot use (no number, one the engine refuses
// or cannot work with) would fail the start or every frame from it on: the
// start value takes its place, and the terminal says so, naming the setting.
void SayStoredValueUnusable(const wchar_t *key, const wxString &stored, NDouble startValue)
{
	const wxString line = wxString::Format(wxS("%s: the stored setting %s=%s cannot be used; %g is used instead.\n"),
		wxTheApp ? wxTheApp->GetAppName() : wxString(), key, stored, startValue);
	std::fputs(line.utf8_str(), stderr);
}

// The stored text as the option's kind: a boolean is 0 or 1, an integer
// any whole number (past 32 bits taken as the nearest 32-bit one), a
// fraction any number.  False when the text is none of these.
bool ParseStored(wxConfigBase &config, const EngineOption &option, const wxString &stored, NDouble *pValue)
{
	if (option.kind == Kind::Double)
	{
		double value = 0;
		if (!config.Read(option.key, &value)) return false;
		*pValue = value;
		return true;
	}
	long value = 0;
	if (!stored.ToLong(&value) || (option.kind == Kind::Boolean && value != 0 && value != 1)) return false;
	*pValue = static_cast<NDouble>(value);
	return true;
}

void WriteEngine(const EngineOption &option, NDouble value)
{
	switch (option.kind)
	{
	case Kind::Boolean: TheEngine().SetParameter<bool>(option.id, value != 0); break;
	case Kind::Integer: TheEngine().SetParameter<NInt32>(option.id, ToInt32(value)); break;
	case Kind::Double: TheEngine().SetParameter<NDouble>(option.id, value); break;
	}
}

// The stored value of option written into the engine; a missing key
// writes the start value, and so does a stored one that cannot be used,
// which the terminal names.
void LoadEngineOption(wxConfigBase &config, const EngineOption &option)
{
	const NDouble startValue = option.startValue();
	wxString stored;
	if (!config.Read(option.key, &stored))
	{
		WriteEngine(option, startValue);
		return;
	}
	NDouble value = 0;
	if (ParseStored(config, option, stored, &value) && (!option.usable || option.usable(value)))
	{
		try
		{
			WriteEngine(option, value);
			return;
		}
		catch (wxNException *pException)
		{
			// The engine's own range (a number of threads past the
			// processor's) is the stored value's limit as well.
			delete pException;
		}
	}
	SayStoredValueUnusable(option.key, stored, startValue);
	WriteEngine(option, startValue);
}

// A colour as SaveOptionSettings writes it.  A name is looked up in the
// toolkit's own colour table, which gave it: the GUI library's parser knows
// some names as other colours (green is (0, 128, 0) there, not (0, 255, 0)).
// Other texts (CSS syntax) go through the parser.  A text that names no
// colour counts as missing.
void LoadColour(wxConfigBase &config, const wchar_t *key, wxColour &colour, const wxColour &startValue)
{
	wxString text;
	if (!config.Read(key, &text))
	{
		colour = startValue;
		return;
	}
	wxColour stored = wxTheColourDatabase ? wxTheColourDatabase->Find(text) : wxColour();
	if (!stored.IsOk() && !stored.Set(text)) stored = startValue;
	colour = stored;
}

}

OptionSettings &Options()
{
	static OptionSettings settings;
	return settings;
}

wxString FormatRescale(NDouble value)
{
	return wxString::Format(wxS("%.2f"), value);
}

bool IsUsableRescaleFactor(NDouble value)
{
	return value >= MinRescaleFactor && value <= MaxRescaleFactor;
}

bool IsUsableMatchingThreshold(long value)
{
	return value >= 0 && value <= MaxMatchingThreshold;
}

void ReadOptionDefaults()
{
	Lumivane::wxLVEngine &engine = TheEngine();
	OptionSettings &options = Options();
	options.lrnFeatureTypeDefault = engine.GetParameter<NInt32>(LV_ENGINE_PARAMETER_LRN_FEATURE_TYPE);
	options.lrnImageRescaleFactorDefault = engine.GetParameter<NDouble>(LV_ENGINE_PARAMETER_LRN_IMAGE_RESCALE_FACTOR);
	options.lrnRescaleText = FormatRescale(options.lrnImageRescaleFactorDefault);
	options.matchingThreshold = options.matchingThresholdDefault =
		ToInt32(engine.GetParameter<NDouble>(LV_ENGINE_PARAMETER_RECOGNITION_THRESHOLD));
	options.recFeatureTypeDefault = engine.GetParameter<NInt32>(LV_ENGINE_PARAMETER_REC_FEATURE_TYPE);
	options.recImageRescaleFactorDefault = engine.GetParameter<NDouble>(LV_ENGINE_PARAMETER_REC_IMAGE_RESCALE_FACTOR);
	options.recRescaleText = FormatRescale(options.recImageRescaleFactorDefault);
	options.numThreadsDefault = engine.GetParameter<NInt32>(LV_ENGINE_PARAMETER_NUM_THREADS);
}

void LoadOptionSettings()
{
	wxConfigBase &config = *wxConfigBase::Get();
	LoadColour(config, L"ActiveShapeColor", ActiveShapeColor(), ActiveShapeColorDefault());
	LoadColour(config, L"InactiveShapeColor", InactiveShapeColor(), InactiveShapeColorDefault());
	OptionSettings &options = Options();
	options.matchingThreshold = options.matchingThresholdDefault;
	if (wxString stored; config.Read(L"MatchingThreshold", &stored))
	{
		long value = 0;
		if (stored.ToLong(&value) && IsUsableMatchingThreshold(value))
			options.matchingThreshold = static_cast<NInt32>(value);
		else
			SayStoredValueUnusable(L"MatchingThreshold", stored, options.matchingThresholdDefault);
	}
	for (const EngineOption &option : engineOptions) LoadEngineOption(config, option);
}

void SaveOptionSettings()
{
	wxConfigBase &config = *wxConfigBase::Get();
	config.Write(L"ActiveShapeColor", ActiveShapeColor().GetAsString(wxC2S_NAME | wxC2S_CSS_SYNTAX));
	config.Write(L"InactiveShapeColor", InactiveShapeColor().GetAsString(wxC2S_NAME | wxC2S_CSS_SYNTAX));
	config.Write(L"MatchingThreshold", static_cast<long>(Options().matchingThreshold));
	for (const EngineOption &option : engineOptions)
	{
		const NDouble value = ReadEngine(option);
		switch (option.kind)
		{
		case Kind::Boolean: config.Write(option.key, value != 0); break;
		case Kind::Integer: config.Write(option.key, static_cast<long>(value)); break;
		case Kind::Double: config.Write(option.key, value); break;
		}
	}
}

OptionsSnapshot::OptionsSnapshot()
	: settings_(Options()), activeColour_(ActiveShapeColor()), inactiveColour_(InactiveShapeColor())
{
	for (const EngineOption &option : engineOptions) engineValues_.push_back(ReadEngine(option));
}

void OptionsSnapshot::Restore() const
{
	Options() = settings_;
	ActiveShapeColor() = activeColour_;
	InactiveShapeColor() = inactiveColour_;
	for (size_t i = 0; i < std::size(engineOptions); ++i) WriteEngine(engineOptions[i], engineValues_.at(i));
}

void ResetEngineOptions()
{
	for (const EngineOption &option : engineOptions) WriteEngine(option, option.startValue());
}

bool ShowOptionsDialog(wxWindow *parent)
{
	auto *pDialog = new OptionsDlg(parent, wxS("Options"));
	const bool ok = pDialog->ShowModal() == wxID_OK;
	pDialog->Destroy();
	if (ok)
		TheEngine().SetParameter<NDouble>(LV_ENGINE_PARAMETER_RECOGNITION_THRESHOLD, Options().matchingThreshold);
	return ok;
}

}
