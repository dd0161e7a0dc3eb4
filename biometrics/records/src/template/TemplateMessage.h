#ifndef TEMPLATE_MESSAGE_H_INCLUDED
#define TEMPLATE_MESSAGE_H_INCLUDED

// An error text that names a template member or its record: the pattern is
// always one of the library's own literals, the names are the member's.

#include <cstdio>

namespace Biometrics
{

class TemplateMessage
{
public:
	TemplateMessage(const char *pattern, const char *first, const char *second = "") noexcept
	{
		snprintf(text_, sizeof text_, pattern, first, second);
	}
	operator const char *() const noexcept { return text_; }

private:
	char text_[128];
};

}

#endif
