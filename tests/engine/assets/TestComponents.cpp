/*
 * Registers the test components and data assets so that asset files can name them by type, and
 * gives the fixture its helper for writing asset text where the database looks for it.
 */
#include "tests/engine/assets/TestComponents.h"

#include <filesystem>
#include <fstream>

#include "engine/assets/ComponentRegistry.h"

TW_REGISTER_COMPONENT(AssetTests::Everything);
TW_REGISTER_COMPONENT(AssetTests::Probe);
TW_REGISTER_COMPONENT(AssetTests::NeedsEverything);
TW_REGISTER_DATA_ASSET(AssetTests::Counter);
TW_REGISTER_DATA_ASSET(AssetTests::OtherAsset);

namespace AssetTests {

void AssetTest::Write(const std::string& assetPath, const std::string& text) {
    auto file = AssetDatabase::ResolvePath(assetPath);
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << text;
}

}  // namespace AssetTests
