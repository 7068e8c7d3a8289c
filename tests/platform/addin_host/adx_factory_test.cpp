/*
 * Tests TadxFactory together with the COM server entry points ServerCanUnloadNow and
 * ServerGetClassObject. SetUp registers one factory for kClassID whose add-ins get a plain
 * TadxCOMAddInModule, and TearDown's ClearFactories removes it so every test starts with no
 * registrations. The server can unload only while no COM object is alive and no lock is held, and
 * ServerGetClassObject runs the start-up routine before it looks a class up.
 */
#include "platform/addin_host/adx_factory.h"

#include <gtest/gtest.h>

#include "platform/addin_host/com_ptr.h"
#include "platform/addin_host/com_server.h"

namespace qb::adx {
namespace {

// Any class ID works here, as long as it differs from `other` below.
constexpr com::CLSID kClassID{0x11111111, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55}};

class AdxFactory : public ::testing::Test {
 protected:
  void SetUp() override {
    factory = TadxFactory::Create<TadxAddin>(kClassID, "Test", "Test.AddIn",
                                             [] { return std::make_unique<TadxCOMAddInModule>(); });
  }
  void TearDown() override { ClearFactories(); }
  TadxFactory* factory = nullptr;
};

TEST_F(AdxFactory, MakesAddInsByClassAndCountsThem) {
  com::TComPtr<com::IDTExtensibility2> addIn;
  ASSERT_EQ(factory->CreateInstance(nullptr, com::IID_IDTExtensibility2, addIn.Put()), com::S_OK);
  EXPECT_EQ(com::LivingObjects(), 1);
  EXPECT_EQ(ServerCanUnloadNow(), com::S_FALSE);
  addIn.Reset();
  EXPECT_EQ(com::LivingObjects(), 0);
  // Releasing the only add-in brings the count to 0, which allows unloading again.
  EXPECT_EQ(ServerCanUnloadNow(), com::S_OK);

  // No aggregation; an interface the add-in lacks leaves no object behind.
  void* none = &none;
  // Passing any outer object asks for aggregation, which is refused with CLASS_E_NOAGGREGATION.
  EXPECT_EQ(factory->CreateInstance(reinterpret_cast<com::IUnknown*>(factory), com::IID_IUnknown, &none),
            com::CLASS_E_NOAGGREGATION);
  EXPECT_EQ(factory->CreateInstance(nullptr, com::IID_IClassFactory, &none), com::E_NOINTERFACE);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(com::LivingObjects(), 0);

  // A locked server stays; an unlock too many changes nothing.
  factory->LockServer(true);
  EXPECT_EQ(ServerCanUnloadNow(), com::S_FALSE);
  factory->LockServer(false);
  // An unlock too many does not push the count below zero: after it, a single LockServer(true)
  // still blocks unloading.
  factory->LockServer(false);
  EXPECT_EQ(ServerCanUnloadNow(), com::S_OK);
  factory->LockServer(true);
  EXPECT_EQ(ServerCanUnloadNow(), com::S_FALSE);
  factory->LockServer(false);
}

TEST_F(AdxFactory, TheServerGivesTheFactoryOfAClassOnceStarted) {
  // Static so the capture-free lambda below can count calls across the three lookups.
  static int startUps = 0;
  const TModuleStartUp startUp = [] { return ++startUps > 0; };
  com::TComPtr<com::IClassFactory> found;
  ASSERT_EQ(ServerGetClassObject(startUp, kClassID, com::IID_IClassFactory, found.Put()), com::S_OK);
  EXPECT_EQ(found.Get(), factory);
  void* none = &none;
  const com::CLSID other{1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
  EXPECT_EQ(ServerGetClassObject(startUp, other, com::IID_IClassFactory, &none), com::CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(ServerGetClassObject(startUp, kClassID, com::IID_IDTExtensibility2, &none), com::E_NOINTERFACE);
  // Three lookups ran start-up only once, including the lookups that failed.
  EXPECT_EQ(startUps, 1);
  EXPECT_TRUE(ModuleStarted());
}

}  // namespace
}  // namespace qb::adx
