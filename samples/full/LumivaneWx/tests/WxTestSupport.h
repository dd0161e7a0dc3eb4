#ifndef WX_TEST_SUPPORT_H_INCLUDED
#define WX_TEST_SUPPORT_H_INCLUDED

// Assertions for the GUI wrappers, whose exceptions are thrown as pointers
// that the catcher deletes.

#include <gtest/gtest.h>
#include <KitMessages.h>
#include <LVEngine.h>
#include <NObject.h>
#include <NParameters.h>
#include <wxNExceptions.h>
#include <memory>
#include <string>

namespace WxTest
{

using ExceptionPtr = std::unique_ptr<Tessivar::wxNException>;

// What statement threw as a wxNException (adopted), or NULL.
template <typename TStatement>
ExceptionPtr Catch(TStatement &&statement)
{
	try
	{
		statement();
	}
	catch (Tessivar::wxNException *pException)
	{
		return ExceptionPtr(pException);
	}
	return nullptr;
}

// The kit's default text of a code.
inline wxString DefaultText(NResult code)
{
	for (const auto &entry : KitMessages::DefaultMessages)
		if (entry.code == code) return wxString::FromUTF8(entry.text);
	return wxString::FromUTF8(KitMessages::UnknownError);
}

// Two recognition threads, and the threshold at which the box of box.png
// is found in box_in_scene.png.
inline void TuneEngineForSamples(HNObject hEngine)
{
	const NInt32 threads = 2;
	const NDouble threshold = 50000.0;
	ASSERT_EQ(NObjectSetParameterW(hEngine, LV_ENGINE_PARAMETER_NUM_THREADS, nptInt32, &threads, sizeof threads), N_OK);
	ASSERT_EQ(NObjectSetParameterW(hEngine, LV_ENGINE_PARAMETER_RECOGNITION_THRESHOLD, nptDouble, &threshold,
				  sizeof threshold),
		N_OK);
}

inline std::string ClassName(const Tessivar::wxNException *pException)
{
	return wxString(pException->GetClassInfo()->GetClassName()).ToStdString();
}

}

// Readable toolkit texts in failure messages.
inline void PrintTo(const wxString &value, std::ostream *os)
{
	*os << '"' << value.ToStdString(wxConvUTF8) << '"';
}

// Expects statement to throw exactly ExceptionClass with message, and
// deletes what it threw.
#define EXPECT_THROW_WX(statement, ExceptionClass, message) \
	do \
	{ \
		WxTest::ExceptionPtr thrown_ = WxTest::Catch([&] { statement; }); \
		ASSERT_TRUE(thrown_) << "nothing was thrown"; \
		EXPECT_EQ(thrown_->GetClassInfo(), wxCLASSINFO(ExceptionClass)) << WxTest::ClassName(thrown_.get()); \
		EXPECT_EQ(thrown_->GetMessage(), wxString(message)); \
	} while (false)

#endif
