#pragma once

#include "test_model/test_model.hpp"

#include <cstdlib>
#include <filesystem>
#include <string>

namespace tallowick {

/// Makes a fresh folder with an empty "models" the working folder, for as long as it lives.
class ModelsFolder {
public:
    ModelsFolder() {
        std::filesystem::current_path(::mkdtemp(path_.data()));
        std::filesystem::create_directory("models");
    }
    ModelsFolder(const ModelsFolder&) = delete;
    ModelsFolder& operator=(const ModelsFolder&) = delete;
    ~ModelsFolder() {
        std::filesystem::current_path(previous_);
        std::filesystem::remove_all(path_);
    }

    void add(const std::string& name, const TestModel& model) const {
        unwrap(write_test_model(path_ + "/models/" + name, model));
    }

private:
    std::filesystem::path previous_ = std::filesystem::current_path();
    std::string path_ = std::filesystem::temp_directory_path() / "tallowick-XXXXXX";
};

} // namespace tallowick
