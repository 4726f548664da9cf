/*
 * Checks how TdmNxCommon exposes its lists and creates projects. Devices, materials, bands, sheets
 * and formats are single objects reachable both as typed pointers and through the common
 * interface, whereas the getters for results, projects and templates build new ones. A module also
 * serves the lower units as project data once the global dmNxCommon points to it.
 */
#include <gtest/gtest.h>

#include <memory>

#include "Driver/uDmNxCommon.h"
#include "Input/uBandsJson.h"
#include "Input/uDevicesJson.h"
#include "Input/uFormatsJson.h"
#include "Input/uMaterialsJson.h"
#include "Input/uSheetsJson.h"
#include "Interfaces/Lists/uIProjects.h"
#include "Interfaces/Lists/uIResults.h"
#include "Interfaces/Lists/uITemplates.h"
#include "Interfaces/uIKvProjectData.h"
#include "support/KvModelTestSupport.h"

using KvModelTest::Outcome;

namespace {

TEST(DmNxCommonTest, TheTypedFieldsAreTheRepositoriesOfTheCommonModule) {
  TdmNxCommon lModule;
  // Both sides are compared as interface pointers, so equality means one object and not merely
  // equal contents.
  EXPECT_EQ(static_cast<IDevices*>(lModule.RawDevices()), lModule.Devices().get());
  EXPECT_EQ(static_cast<IMaterials*>(lModule.RawMaterials()), lModule.Materials().get());
  EXPECT_EQ(static_cast<IBands*>(lModule.RawBands()), lModule.Bands().get());
  EXPECT_EQ(static_cast<ISheets*>(lModule.RawSheets()), lModule.Sheets().get());
  EXPECT_EQ(static_cast<IFormats*>(lModule.RawFormats()), lModule.Formats().get());
  EXPECT_EQ(lModule.GetDevices(), lModule.Devices());
  EXPECT_EQ(lModule.GetFormats(), lModule.Formats());

  // A device added through one is seen through the other.
  auto lDevice = lModule.RawDevices()->CreateDevice();
  lModule.RawDevices()->Add(lDevice);
  EXPECT_EQ(lModule.Devices()->GetById(lDevice->GetId()), lDevice);
  EXPECT_EQ(lModule.Devices()->GetCount(), 1);
  lModule.ForceTaskWorkersUpdate();
}

TEST(DmNxCommonTest, TheLowerUnitsFindTheProcessModuleThroughTheProjectData) {
  // KvProjectData follows this global at each call. The old value is put back at the end because
  // lModule dies with the test and the global would be left dangling.
  TdmNxCommon* const lPrevious = dmNxCommon;
  TdmNxCommon lModule;
  dmNxCommon = nullptr;
  EXPECT_EQ(KvProjectData(), nullptr);
  dmNxCommon = &lModule;
  EXPECT_EQ(KvProjectData(), static_cast<IKvProjectData*>(&lModule));
  EXPECT_EQ(KvProjectData()->Bands(), lModule.Bands());
  EXPECT_FALSE(KvProjectData()->IsDestroying());
  dmNxCommon = lPrevious;
}

TEST(DmNxCommonTest, ResultProjectAndTemplateRepositoriesAreNewAtEveryCall) {
  TdmNxCommon lModule;
  // lFirst stays alive while lSecond is made, so their addresses cannot coincide through reuse.
  const auto lFirst = lModule.GetProjects();
  const auto lSecond = lModule.GetProjects();
  EXPECT_NE(lFirst, lSecond);
  EXPECT_NE(lFirst, lModule.Projects());
  EXPECT_EQ(lFirst->GetCount(), 0);
  EXPECT_NE(lModule.GetResults(), lModule.Results());
  EXPECT_NE(lModule.GetTemplates(), lModule.Templates());
  ASSERT_NE(lModule.Projects(), nullptr);
  ASSERT_NE(lModule.Results(), nullptr);
  ASSERT_NE(lModule.Templates(), nullptr);
}

TEST(DmNxCommonTest, TheDefaultProjectIsNotStored) {
  TdmNxCommon lModule;
  const auto lProject = lModule.CreateDefaultProject();
  ASSERT_NE(lProject, nullptr);
  // The id is negative and the list stays empty: neither this method nor CreateFlatProject adds
  // its project, which is left to the caller.
  EXPECT_LT(lProject->GetId(), 0);
  EXPECT_EQ(lModule.Projects()->GetCount(), 0);
  EXPECT_EQ(Outcome([&] { lModule.CreateDefaultProject("Kitchen", 45000.0, prsNew); }),
            "EAbstractError: Abstract Error");
  const auto lFlat = lModule.CreateFlatProject();
  EXPECT_EQ(lFlat->GetPriority(), prpNormal);
  EXPECT_EQ(lFlat->GetState(), prsReady);
  EXPECT_EQ(lModule.Projects()->GetCount(), 0);
}

}  // namespace
