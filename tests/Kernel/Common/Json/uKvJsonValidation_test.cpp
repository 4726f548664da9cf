#include "Json/uKvJsonValidation.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Base/uKvObject.h"
#include "uZrExceptions.h"

namespace {

// The registry lives as long as the process, so the test validators stay registered after their test: they
// record nothing unless a test arms them, and each test counts only the validators it registered itself.
struct TCalls {
  bool theArmed = false;
  bool theRefusing = false;
  std::vector<int> theCalled;
  // The arguments of the last call.
  TKvJsonValidationKind theKind = jvkDevice;
  const IKvObject* theEntity = nullptr;
  const TKvJson* theJson = nullptr;
  const TDefaultUnits* theUnits = nullptr;
  TKvGlobalConfig* theSettings = nullptr;
};

TCalls& Calls() {
  static TCalls lCalls;
  return lCalls;
}

class TKvJsonValidationTest : public testing::Test {
 protected:
  void SetUp() override {
    Calls() = TCalls();
    Calls().theArmed = true;
  }
  void TearDown() override { Calls() = TCalls(); }
};

// Validator number N; with aRefuse it raises when the test asks for refusals.
template <int N, bool aRefuse = false>
void Validator(TKvJsonValidationKind aKind, const std::shared_ptr<IKvObject>& aEntity, const TKvJson& aJson,
               const TDefaultUnits& aUnits, TKvGlobalConfig* aSettings) {
  TCalls& lCalls = Calls();
  if (!lCalls.theArmed) return;
  lCalls.theCalled.push_back(N);
  lCalls.theKind = aKind;
  lCalls.theEntity = aEntity.get();
  lCalls.theJson = &aJson;
  lCalls.theUnits = &aUnits;
  lCalls.theSettings = aSettings;
  if (aRefuse && lCalls.theRefusing) throw EArgumentException("stock 7: refused by the test.");
}

std::size_t CallsOf(int aValidator) {
  std::size_t lCount = 0;
  for (const int lCalled : Calls().theCalled) lCount += lCalled == aValidator;
  return lCount;
}

class TEntity : public IKvObject {};

TEST_F(TKvJsonValidationTest, EveryValidatorGetsTheArgumentsAsGiven) {
  RegisterJsonLoadValidator("test-pass-a", Validator<1>);
  RegisterJsonLoadValidator("test-pass-b", Validator<2>);
  const auto lEntity = std::make_shared<TEntity>();
  const TKvJson lJson = TKvJsonText::Parse(R"({"id":7})");
  TDefaultUnits lUnits;
  lUnits.Length = luCentimeters;

  RunJsonLoadValidators(jvkStock, lEntity, lJson, lUnits, nullptr);
  EXPECT_EQ(CallsOf(1), 1u);
  EXPECT_EQ(CallsOf(2), 1u);
  EXPECT_EQ(Calls().theKind, jvkStock);
  EXPECT_EQ(Calls().theEntity, lEntity.get());
  EXPECT_EQ(Calls().theJson, &lJson);
  EXPECT_EQ(Calls().theUnits, &lUnits);
  EXPECT_EQ(Calls().theSettings, nullptr);
}

TEST_F(TKvJsonValidationTest, ANilValidatorIsRefusedAndChangesNothing) {
  RegisterJsonLoadValidator("test-nil", Validator<3>);
  try {
    RegisterJsonLoadValidator("test-nil", nullptr);
    FAIL() << "a nil validator was accepted";
  } catch (const EArgumentNilException& lError) {
    EXPECT_EQ(lError.Message(), "JSON load validator");
  }
  RunJsonLoadValidators(jvkPiece, nullptr, TKvJson::object(), KvDefaultUnits, nullptr);
  EXPECT_EQ(CallsOf(3), 1u);  // the earlier registration still runs
}

TEST_F(TKvJsonValidationTest, ASecondRegistrationUnderAnIdReplacesTheFirst) {
  RegisterJsonLoadValidator("test-replace", Validator<4>);
  RegisterJsonLoadValidator("test-replace", Validator<5>);
  RunJsonLoadValidators(jvkMaterial, nullptr, TKvJson::object(), KvDefaultUnits, nullptr);
  EXPECT_EQ(CallsOf(5), 1u);
  EXPECT_EQ(CallsOf(4), 0u);
  // Ids are compared exactly: another case is another id.
  RegisterJsonLoadValidator("Test-Replace", Validator<9>);
  Calls().theCalled.clear();
  RunJsonLoadValidators(jvkMaterial, nullptr, TKvJson::object(), KvDefaultUnits, nullptr);
  EXPECT_EQ(CallsOf(5), 1u);
  EXPECT_EQ(CallsOf(9), 1u);
}

TEST_F(TKvJsonValidationTest, TheFirstRefusalStopsTheRunAndReachesTheCallerUnchanged) {
  // Two refusing validators: whichever runs first, the other is not called.
  RegisterJsonLoadValidator("test-refuse-1", Validator<6, true>);
  RegisterJsonLoadValidator("test-refuse-2", Validator<7, true>);
  Calls().theRefusing = true;
  try {
    RunJsonLoadValidators(jvkStock, nullptr, TKvJson::object(), KvDefaultUnits, nullptr);
    FAIL() << "the refusal was lost";
  } catch (const EArgumentException& lError) {
    EXPECT_EQ(lError.ClassName(), "EArgumentException");
    EXPECT_EQ(lError.Message(), "stock 7: refused by the test.");
  }
  EXPECT_EQ(CallsOf(6) + CallsOf(7), 1u);
  // Nothing stays locked after a refusal.
  Calls().theRefusing = false;
  Calls().theCalled.clear();
  RegisterJsonLoadValidator("test-after-refusal", Validator<8>);
  RunJsonLoadValidators(jvkStock, nullptr, TKvJson::object(), KvDefaultUnits, nullptr);
  EXPECT_EQ(CallsOf(8), 1u);
}

}  // namespace
