#include "onnx.h"

#include <gtest/gtest.h>

#include <array>

#include "app_handle.h"

namespace {

TEST(OnnxSession, CreatedFromBytesInMemoryAndRun) {
  auto bytes = ov::read_whole_file(OV_FIXTURE_DIR "/double.onnx");
  ASSERT_TRUE(bytes) << bytes.error().message;
  auto session = ov::onnx::Session::from_bytes(*bytes);
  ASSERT_TRUE(session) << session.error().message;
  EXPECT_EQ(session->input_names(), std::vector<std::string>{"x"});
  auto shape = session->input_shape(0);
  ASSERT_TRUE(shape);
  EXPECT_EQ(*shape, (std::vector<std::int64_t>{1, 4}));

  std::array<float, 4> input{1.5f, -2.0f, 0.0f, 3.25f};
  const std::array<std::int64_t, 2> dims{1, 4};
  auto tensor = ov::onnx::float_tensor(input, dims);
  ASSERT_TRUE(tensor) << tensor.error().message;
  auto outputs = session->run("x", **tensor, {"y"});
  ASSERT_TRUE(outputs) << outputs.error().message;
  auto info = ov::onnx::tensor_info(*outputs->at(0));
  ASSERT_TRUE(info);
  EXPECT_EQ(info->type, ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT);
  ASSERT_EQ(info->element_count, 4u);
  const auto* y = static_cast<const float*>(*ov::onnx::tensor_data(*outputs->at(0)));
  EXPECT_EQ(std::vector<float>(y, y + 4), (std::vector<float>{3.0f, -4.0f, 0.0f, 6.5f}));
}

TEST(OnnxSession, ErrorsAreValues) {
  const std::vector<std::uint8_t> garbage{1, 2, 3, 4, 5};
  EXPECT_FALSE(ov::onnx::Session::from_bytes(garbage));

  auto bytes = ov::read_whole_file(OV_FIXTURE_DIR "/double.onnx");
  ASSERT_TRUE(bytes);
  auto session = ov::onnx::Session::from_bytes(*bytes);
  ASSERT_TRUE(session);
  std::array<float, 4> input{};
  const std::array<std::int64_t, 2> dims{1, 4};
  auto tensor = ov::onnx::float_tensor(input, dims);
  ASSERT_TRUE(tensor);
  auto missing = session->run("x", **tensor, {"output0"});
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().message.find("output0"), std::string::npos);
}

// A library older than the headers answers no table for their API version: that is a clear error
// value, never a null table to dereference.
TEST(OnnxSession, AnApiVersionTheLibraryLacksIsAClearError) {
  auto table = ov::onnx::api_table();
  ASSERT_TRUE(table) << table.error().message;
  EXPECT_NE(*table, nullptr);
  auto newer = ov::onnx::api_table_for(ORT_API_VERSION + 1000);
  ASSERT_FALSE(newer);
  EXPECT_NE(newer.error().message.find("does not offer API version " + std::to_string(ORT_API_VERSION + 1000)),
            std::string::npos)
      << newer.error().message;
  EXPECT_NE(newer.error().message.find("(version 1."), std::string::npos) << newer.error().message;
}

}  // namespace

namespace {

TEST(ReadWholeFile, MissingFilesAndFoldersAreErrors) {
  EXPECT_FALSE(ov::read_whole_file(OV_FIXTURE_DIR "/no-such-file.onnx"));
  auto folder = ov::read_whole_file(OV_FIXTURE_DIR);
  ASSERT_FALSE(folder);
  EXPECT_NE(folder.error().message.find("folder"), std::string::npos);
}

}  // namespace
