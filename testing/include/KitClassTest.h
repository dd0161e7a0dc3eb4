#ifndef KIT_CLASS_TEST_H_INCLUDED
#define KIT_CLASS_TEST_H_INCLUDED

// Assertions for the class layer, whose exceptions are thrown as pointers
// that the catcher deletes.

#include <gtest/gtest.h>
#include <NExceptions.hpp>
#include <string>

namespace KitClassTest
{

// Runs statement and returns what it threw as an NException * (adopted), or
// NULL when it threw nothing.  Other exceptions pass through.
template <typename TStatement>
::Tessivar::NExceptionPtr Catch(TStatement &&statement)
{
	try
	{
		statement();
	}
	catch (::Tessivar::NException *pException)
	{
		return ::Tessivar::NExceptionPtr(pException);
	}
	return nullptr;
}

// A dispose callback that sets the bool its parameter points to.
inline void MarkDisposed(HNObject, void *pFlag) noexcept
{
	*static_cast<bool *>(pFlag) = true;
}

inline std::u16string Text(const ::Tessivar::NWString &value)
{
	return std::u16string(value.GetBuffer(), value.GetLength());
}

// Whether pException is exactly of class info and carries code.
inline ::testing::AssertionResult IsException(const ::Tessivar::NException *pException,
	const ::Tessivar::NClassInfo &info, NResult code)
{
	if (!pException) return ::testing::AssertionFailure() << "nothing was thrown";
	const ::Tessivar::NClassInfo *pClass = pException->GetClassInfo();
	if (pClass == &info && pException->GetCode() == code) return ::testing::AssertionSuccess();
	const std::u16string name(pClass->szName), expected(info.szName);
	return ::testing::AssertionFailure() << "threw " << std::string(name.begin(), name.end()) << " with code "
		<< pException->GetCode() << ", expected " << std::string(expected.begin(), expected.end()) << " with code "
		<< code;
}

}

// Expects statement to throw an exception of exactly ExceptionClass with
// code, and deletes it.
#define EXPECT_THROW_N(statement, ExceptionClass, code) \
	EXPECT_TRUE(::KitClassTest::IsException( \
		::KitClassTest::Catch([&] { statement; }).get(), ExceptionClass::ClassInfo, (code)))

#endif
