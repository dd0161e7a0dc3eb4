/*
 * Texts for reading and setting parameters by id, code and index, and for checking the value
 * against its type and limits. This header includes nothing, so code that uses the shared names
 * from the enclosing namespace must include their headers as well.
 */
#ifndef KIT_PARAMETER_MESSAGES_H_INCLUDED
#define KIT_PARAMETER_MESSAGES_H_INCLUDED

// With PValueIsNull (objects), PResultIsNull and DstLengthIsInsufficient
// (memory) of the enclosing namespace.
namespace KitMessages::Parameters
{

inline constexpr char NotFound[] = "Parameter with the specified id not found";
// Separate from IndexOutOfRange: here the parameter takes no index, there it takes one but the
// number is too high or too low.
inline constexpr char IndexNotSupported[] = "Parameter index not supported for the specified parameter";
// The code itself is not known; CodeNotSupported is for a known code that this parameter does not
// offer.
inline constexpr char UnknownCode[] = "Unknown parameter code specified";
inline constexpr char CodeNotSupported[] = "Parameter code not supported for the specified parameter";
inline constexpr char IndexOutOfRange[] = "Parameter index is out of range for the specified parameter";
inline constexpr char CodeOrIndexNotZero[] = "Parameter code or index is not zero";
inline constexpr char StructSetNotSupported[] = "Setting value for struct parameter is not supported";
inline constexpr char TypeIdMismatch[] = "Requested parameter value type id does not match parameter type id";
// Asks for an exact match, so with an expected size of 4 both 2 and 8 fit the text.
inline constexpr char ValueSizeNotExpected[] = "valueSize is not equal to expected size";
// The limit itself is allowed: with a minimum of 10, 9 fits and 10 does not.
inline constexpr char LessThanMinimal[] = "Value pValue points to is less than minimal parameter value";
inline constexpr char GreaterThanMaximal[] = "Value pValue points to is greater than maximal parameter value";
inline constexpr char NotStandardValue[] = "Value pValue points to is not in parameter standard values list";
inline constexpr char PlaceIsNull[] = "Pointer to parameter value is NULL";
inline constexpr char PRootParameterDataIsNull[] = "pRootParameterData is NULL";
inline constexpr char PParamValueIsNull[] = "pParamValue is NULL";
inline constexpr char PParameterIsNull[] = "pParameter is NULL";
// Text conversions of String and Char values.
inline constexpr char DstDataSizeIsInsufficient[] = "dstDataSize is insufficient";
inline constexpr char MissingTwoByteUtf8[] = "Missing two-byte UTF-8 sequence bytes";
inline constexpr char InvalidUtf8[] = "Invalid UTF-8 sequence";

}

#endif
