#ifndef N_CHECK_H_INCLUDED
#define N_CHECK_H_INCLUDED

// The argument-check idiom of every handle API function in the kit's
// libraries: test the arguments in order before any work; a failure is
// recorded in the calling thread's error record, gets the (empty) call-site
// frame and its code is returned.  C++ only (default arguments); the
// functions are exported from NCore so every library shares this one copy.

#include <NErrors.h>
#include <NObject.h>

// Records code with a UTF-8 message (nullptr: the code's default message)
// and parameter name, appends the empty call-site frame and returns code.
// keepInner keeps the thread's current error as the new one's inner error.
N_CLASS_EXPORT NResult NSetError(NResult code, const char *message = nullptr,
	const char *param = nullptr, bool keepInner = false) noexcept;
// -11 "<name> is NULL", parameter <name>.
N_CLASS_EXPORT NResult NSetErrorArgNull(const char *name) noexcept;
// -10 "<name> type is not the one that is expected", parameter <name>.
N_CLASS_EXPORT NResult NSetErrorArgType(const char *name) noexcept;
// Passes a failure of a called kit function up: appends the empty frame and
// returns code.
N_CLASS_EXPORT NResult NPassError(NResult code) noexcept;
// NULL -> -11, not an instance of hType -> -10; a failing instance test is
// passed up as it is.
N_CLASS_EXPORT NResult NCheckInstance(HNObject hObject, HNType hType, const char *name) noexcept;

#define N_CHECK(expr) \
	do \
	{ \
		NResult nCheckResult_ = (expr); \
		if (nCheckResult_ < 0) return NPassError(nCheckResult_); \
	} while (0)

#define N_CHECK_NULL(p) \
	do \
	{ \
		if (!(p)) return NSetErrorArgNull(#p); \
	} while (0)

#define N_CHECK_TYPE(h, typeOf) N_CHECK(NCheckInstance((h), typeOf(), #h))

#endif
