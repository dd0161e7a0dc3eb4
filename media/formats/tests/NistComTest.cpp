// The NIST_COM record: parsing, editing and writing its text form.

#include <NistCom.h>

#include <KitOwned.h>
#include <KitTest.h>
#include <NObject.h>
#include <gtest/gtest.h>

#include <string>

namespace NistComCases
{

namespace {

// The length comes from the string itself, so the parser gets exactly the bytes of the test text,
// and an empty string is passed as size 0. The new handle goes straight into the caller's owner.
NResult Parse(const std::string &text, KitTest::OwnedHandle &record)
{
	return NistComCreateFromMemory(text.data(), text.size(), 0, record.out());
}

// Asks for the size first, then saves into a string of exactly that size. The size leaves out any
// terminating zero: if it counted one, the result would end in '\0' and differ from the literals
// it is compared with.
std::string TextOf(HNistCom h)
{
	NSizeType size = 0;
	EXPECT_EQ(NistComGetSize(h, 0, &size), N_OK);
	std::string text(size, '\0');
	// The size pointer is passed again because saving refuses a null one with N_E_ARGUMENT_NULL.
	EXPECT_EQ(NistComSaveToMemory(h, text.data(), text.size(), 0, &size), N_OK);
	return text;
}

std::string KeyOf(HNistCom h, NInt index)
{
	const NAChar *key = nullptr;
	EXPECT_EQ(NistComGetKey(h, index, &key), N_OK);
	return key ? key : "";
}

// A null value and an empty one both come back as "", so a test that must tell them apart has to
// call NistComGetValue itself.
std::string ValueOf(HNistCom h, NInt index)
{
	const NAChar *value = nullptr;
	NInt length = -1;
	EXPECT_EQ(NistComGetValue(h, index, &value), N_OK);
	EXPECT_EQ(NistComGetValueLength(h, index, &length), N_OK);
	return value ? std::string(value, static_cast<size_t>(length)) : std::string();
}

NInt CountOf(HNistCom h)
{
	// Starts at -1 so that a failed call can't pass for a real count.
	NInt count = -1;
	EXPECT_EQ(NistComGetCount(h, &count), N_OK);
	return count;
}

// The declared number counts the signature line too: "NIST_COM 3" means the signature as entry 0
// and two pairs after it, which puts PIX_HEIGHT at index 2.
TEST(NistCom, ParsesTheDeclaredNumberOfEntries)
{
	const std::string lines = "NIST_COM 3\nPIX_WIDTH 500\nPIX_HEIGHT 600\n";
	KitTest::OwnedHandle three;
	ASSERT_EQ(Parse(lines, three), N_OK);
	EXPECT_EQ(CountOf(three.get()), 3);
	EXPECT_EQ(KeyOf(three.get(), 2), "PIX_HEIGHT");
	EXPECT_EQ(ValueOf(three.get(), 2), "600");
	EXPECT_EQ(TextOf(three.get()), lines);

	// A number lower than the text holds ends the parse early: after the signature and PIX_WIDTH
	// the rest is left unread, without an error.
	KitTest::OwnedHandle two;
	ASSERT_EQ(Parse("NIST_COM 2\nPIX_WIDTH 500\nPIX_HEIGHT 600\n", two), N_OK);
	EXPECT_EQ(CountOf(two.get()), 2);

	// Four entries need three pairs and the text has two, so parsing runs out of input and no
	// record is handed out.
	KitTest::OwnedHandle four;
	EXPECT_EQ(Parse("NIST_COM 4\nPIX_WIDTH 500\nPIX_HEIGHT 600\n", four), N_E_END_OF_STREAM);
	EXPECT_LAST_ERROR(N_E_END_OF_STREAM, nullptr, nullptr);
	EXPECT_EQ(four.get(), nullptr);
}

TEST(NistCom, KeysAloneAndSpareTokensBecomeEntries)
{
	KitTest::OwnedHandle record;
	// The signature, ALONE, A and C make the four entries. On the last line B becomes the value of
	// A, and the spare C starts an entry of its own.
	ASSERT_EQ(Parse("NIST_COM 4\nALONE\nA B C\n", record), N_OK);
	EXPECT_EQ(KeyOf(record.get(), 1), "ALONE");
	EXPECT_EQ(ValueOf(record.get(), 1), "");
	// Starts from a non-null pointer, so the null below must have been written by the call.
	const NAChar *value = reinterpret_cast<const NAChar *>(1);
	EXPECT_EQ(NistComGetValue(record.get(), 1, &value), N_OK);
	EXPECT_EQ(value, nullptr);
	EXPECT_EQ(KeyOf(record.get(), 2), "A");
	EXPECT_EQ(ValueOf(record.get(), 2), "B");
	EXPECT_EQ(KeyOf(record.get(), 3), "C");
	EXPECT_EQ(ValueOf(record.get(), 3), "");
	// Saving doesn't restore the original lines: each entry gets its own, and a key without a
	// value keeps the space after it.
	EXPECT_EQ(TextOf(record.get()), "NIST_COM 4\nALONE \nA B\nC \n");
}

TEST(NistCom, RefusesBadText)
{
	struct Case
	{
		std::string text;
		NResult code;
		const char *message;
	};
	// The signature is matched by its beginning and by case, so NIST_COMX passes while nist_com
	// and the shorter NIST do not. A missing number fails just as 0 or a non-number does, and text
	// with no token at all is an end of stream, not a bad signature.
	for (const Case &c : {Case{"NIST_COMX 1\n", N_OK, nullptr},
			 Case{"nist_com 1\n", N_E_FILE_FORMAT, "Invalid NIST_COM signature"},
			 Case{"NIST 1\n", N_E_FILE_FORMAT, "Invalid NIST_COM signature"},
			 Case{"NIST_COM 0\n", N_E_FILE_FORMAT, "NIST_COM signature has invalid number of items"},
			 Case{"NIST_COM x\n", N_E_FILE_FORMAT, "NIST_COM signature has invalid number of items"},
			 Case{"NIST_COM\n", N_E_FILE_FORMAT, "NIST_COM signature has invalid number of items"},
			 Case{"NIST_COM 2\nK\xC3\xA9 1\n", N_E_FILE_FORMAT, "Non-ASCII char in NIST_COM key"},
			 Case{"NIST_COM 2\nK v\xC3\xA9\n", N_E_FILE_FORMAT, "Non-ASCII char in NIST_COM value"},
			 Case{"", N_E_END_OF_STREAM, nullptr}, Case{" \n\t", N_E_END_OF_STREAM, nullptr},
			 // The declared number reserves nothing: entries come from the text.
			 Case{"NIST_COM 2147483647\nA 1\n", N_E_END_OF_STREAM, nullptr}})
	{
		KitTest::OwnedHandle record;
		EXPECT_EQ(Parse(c.text, record), c.code) << c.text;
		if (c.code != N_OK)
		{
			EXPECT_LAST_ERROR(c.code, c.message, nullptr) << c.text;
		}
	}
}

// The signature's value follows the number of entries: 1 for a new record, 2 after the first add
// and 4 after the insert.
TEST(NistCom, CreateAddAndSetKeepTheSignature)
{
	KitTest::OwnedHandle record;
	ASSERT_EQ(NistComCreate(0, record.out()), N_OK);
	EXPECT_EQ(TextOf(record.get()), "NIST_COM 1\n");
	NInt index = -1;
	ASSERT_EQ(NistComAdd(record.get(), "PPI", &index), N_OK);
	EXPECT_EQ(index, 1);
	ASSERT_EQ(NistComSetValueInt32(record.get(), index, 500), N_OK);
	EXPECT_EQ(TextOf(record.get()), "NIST_COM 2\nPPI 500\n");

	ASSERT_EQ(NistComAdd(record.get(), "RATE", &index), N_OK);
	ASSERT_EQ(NistComSetValueDouble(record.get(), index, 0.75), N_OK);
	EXPECT_EQ(ValueOf(record.get(), index), "0.750000");
	ASSERT_EQ(NistComSetValueW(record.get(), index, u"GRAY"), N_OK);
	EXPECT_EQ(ValueOf(record.get(), index), "GRAY");
	ASSERT_EQ(NistComSetValueW(record.get(), index, nullptr), N_OK);
	EXPECT_EQ(ValueOf(record.get(), index), "");
	// A length of -1 takes the value up to its terminating zero.
	ASSERT_EQ(NistComSetValue(record.get(), index, "-12", -1), N_OK);
	EXPECT_EQ(ValueOf(record.get(), index), "-12");
	// Inserting at 1 moves PPI to 2 and RATE to 3, so the index variable, still 2, no longer
	// refers to RATE. The checks below read PPI.
	ASSERT_EQ(NistComInsert(record.get(), 1, "FIRST"), N_OK);
	EXPECT_EQ(TextOf(record.get()), "NIST_COM 4\nFIRST \nPPI 500\nRATE -12\n");

	char copy[8] = {};
	// The result is either the length, without a terminator, or an error code. A null buffer only
	// asks for the length; two characters of room are too few for "500".
	EXPECT_EQ(NistComGetValueDst(record.get(), 2, nullptr, 0), 3);
	EXPECT_EQ(NistComGetValueDst(record.get(), 2, copy, sizeof(copy)), 3);
	EXPECT_STREQ(copy, "500");
	EXPECT_EQ(NistComGetValueDst(record.get(), 2, copy, 2), N_E_ARGUMENT);
}

TEST(NistCom, RefusesBadKeysValuesAndIndexes)
{
	KitTest::OwnedHandle record;
	ASSERT_EQ(NistComCreate(0, record.out()), N_OK);
	EXPECT_EQ(NistComAdd(record.get(), "", nullptr), N_E_FORMAT);
	EXPECT_LAST_ERROR(N_E_FORMAT, "szKey has zero length", nullptr);
	// A null key gives the same format error as an empty one, unlike NistComFind, which reports a
	// null argument.
	EXPECT_EQ(NistComAdd(record.get(), nullptr, nullptr), N_E_FORMAT);
	EXPECT_EQ(NistComAdd(record.get(), "A B", nullptr), N_E_FORMAT);
	EXPECT_LAST_ERROR(N_E_FORMAT, "szKey contains whitespace", nullptr);
	EXPECT_EQ(NistComAdd(record.get(), "\xC3\xA9", nullptr), N_E_FORMAT);
	EXPECT_LAST_ERROR(N_E_FORMAT, "Non-ASCII char in szKey", nullptr);
	// The record has one entry, so 1 would still be a valid place to insert and 2 is the first one
	// past the end.
	EXPECT_EQ(NistComInsert(record.get(), 2, "K"), N_E_ARGUMENT_OUT_OF_RANGE);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_OUT_OF_RANGE, "index is greater than NList.Count", "index");
	EXPECT_EQ(NistComInsert(record.get(), -1, "K"), N_E_ARGUMENT_OUT_OF_RANGE);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_OUT_OF_RANGE, "index is less than zero", "index");
	EXPECT_EQ(CountOf(record.get()), 1);

	EXPECT_EQ(NistComSetValue(record.get(), 0, "a\tb", 3), N_E_FORMAT);
	EXPECT_LAST_ERROR(N_E_FORMAT, "arValue contains whitespace", nullptr);
	EXPECT_EQ(NistComSetValue(record.get(), 0, "\x80", 1), N_E_FORMAT);
	EXPECT_LAST_ERROR(N_E_FORMAT, "Non-ASCII char in arValue", nullptr);
	EXPECT_EQ(NistComSetValue(record.get(), 0, nullptr, 2), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, "arValue is NULL", "arValue");
	EXPECT_EQ(NistComSetValueW(record.get(), 0, u"\u00e9"), N_E_FORMAT);
	EXPECT_LAST_ERROR(N_E_FORMAT, "Non-ASCII char in szValue", nullptr);
	EXPECT_EQ(NistComSetValueW(record.get(), 0, u"a b"), N_E_FORMAT);
	EXPECT_LAST_ERROR(N_E_FORMAT, "szValue contains whitespace", nullptr);
	// The refused values were all aimed at entry 0, and the signature's own value must survive
	// them.
	EXPECT_EQ(ValueOf(record.get(), 0), "1");

	NInt count = 0;
	// Reading needs an index below the count, so 1, which inserting would accept, is already out
	// of range here.
	EXPECT_EQ(NistComGetValueLength(record.get(), 1, &count), N_E_ARGUMENT_OUT_OF_RANGE);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_OUT_OF_RANGE, "index is greater than or equal to NList.Count", "index");
	EXPECT_EQ(NistComGetCount(nullptr, &count), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, "hNistCom is NULL", "hNistCom");
	// A live object of another type, to reach the type check instead of the null check.
	EXPECT_EQ(NistComGetCount(NObjectTypeOf(), &count), N_E_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_ARGUMENT, "hNistCom type is not the one that is expected", "hNistCom");
	EXPECT_EQ(NistComGetCount(record.get(), nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, "pValue is NULL", "pValue");
	EXPECT_EQ(NistComCreate(0, nullptr), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, "phNistCom is NULL", "phNistCom");
}

TEST(NistCom, FindMatchesExactKeysFirst)
{
	KitTest::OwnedHandle record;
	ASSERT_EQ(Parse("NIST_COM 4\nPPI 500\nPPIX 1\nPPI 600\n", record), N_OK);
	NInt index = 0;
	// PPI stands at 1 and 3, and the first one wins. PPIX doesn't count as a match, nor does the
	// shorter PP below.
	ASSERT_EQ(NistComFind(record.get(), "PPI", &index), N_OK);
	EXPECT_EQ(index, 1);
	// Finding nothing is a success with index -1; the 1 left from the previous search shows that
	// the call writes it.
	ASSERT_EQ(NistComFind(record.get(), "ppi", &index), N_OK);
	EXPECT_EQ(index, -1);
	ASSERT_EQ(NistComFind(record.get(), "PP", &index), N_OK);
	EXPECT_EQ(index, -1);
	EXPECT_EQ(NistComFind(record.get(), nullptr, &index), N_E_ARGUMENT_NULL);
	EXPECT_LAST_ERROR(N_E_ARGUMENT_NULL, "szKey is NULL", "szKey");
}

TEST(NistCom, SavingIntoAShortBufferStopsBeforeTheEntryThatDoesNotFit)
{
	KitTest::OwnedHandle record;
	ASSERT_EQ(Parse("NIST_COM 3\nA 1\nB 22\n", record), N_OK);
	const std::string text = TextOf(record.get());
	// One byte short: the text takes 11 + 4 + 5 = 20 bytes and the buffer has 19. After the first
	// two entries 4 bytes remain, too few for "B 22\n", so that entry isn't started and the four
	// '#' stay.
	std::string buffer(text.size() - 1, '#');
	NSizeType size = 0;
	EXPECT_EQ(NistComSaveToMemory(record.get(), buffer.data(), buffer.size(), 0, &size), N_E_ARGUMENT);
	EXPECT_LAST_ERROR(N_E_ARGUMENT, "bufferSize is less than size of the NIST_COM", "bufferSize");
	EXPECT_EQ(buffer, "NIST_COM 3\nA 1\n####");
	EXPECT_EQ(NistComSaveToMemory(record.get(), buffer.data(), buffer.size(), 0, nullptr), N_E_ARGUMENT_NULL);
}

TEST(NistCom, GrowsPastItsFirstCapacityAndRoundTrips)
{
	KitTest::OwnedHandle record;
	ASSERT_EQ(NistComCreate(0, record.out()), N_OK);
	for (int i = 0; i < 40; i++)
	{
		NInt index = 0;
		ASSERT_EQ(NistComAdd(record.get(), ("KEY" + std::to_string(i)).c_str(), &index), N_OK);
		ASSERT_EQ(NistComSetValueInt32(record.get(), index, i * 1000 - 7), N_OK);
	}
	EXPECT_EQ(CountOf(record.get()), 41);
	const std::string text = TextOf(record.get());
	KitTest::OwnedHandle again;
	ASSERT_EQ(Parse(text, again), N_OK);
	EXPECT_EQ(TextOf(again.get()), text);
	// The signature shifts the keys by one, so index 17 is KEY16 with 16 * 1000 - 7 = 15993.
	EXPECT_EQ(ValueOf(again.get(), 17), "15993");
}

TEST(NistCom, FailedAllocationsLeaveTheRecordAsItWas)
{
	KitTest::OwnedHandle record;
	ASSERT_EQ(Parse("NIST_COM 16\nA 1\nB 1\nC 1\nD 1\nE 1\nF 1\nG 1\nH 1\nI 1\nJ 1\nK 1\nL 1\nM 1\nN 1\nO 1\n", record), N_OK);
	const std::string before = TextOf(record.get());
	// Each round lets one more allocation through before the failure, so every allocation the add
	// makes, up to the third, gets its turn to fail.
	for (int successes = 0; successes < 3; successes++)
	{
		NResult result;
		{
			// The inner scope ends the forced failure before TextOf, which allocates too, reads
			// the record again.
			auto failure = KitTest::AllocationFailure::After(successes);
			result = NistComAdd(record.get(), "GROWS", nullptr);
		}
		// Once the add succeeds the record has a new entry, so comparing it with the earlier text
		// would no longer hold.
		if (result == N_OK) break;
		EXPECT_EQ(result, N_E_OUT_OF_MEMORY);
		EXPECT_EQ(TextOf(record.get()), before);
	}
}

}

} // namespace NistComCases
