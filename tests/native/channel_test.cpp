#include "channel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "wait.h"

namespace {

TEST(Channel, FifoThenDisconnectedOnlyWhenDrained) {
  auto [tx, rx] = ov::channel<int>();
  for (int v : {1, 2, 3}) ASSERT_TRUE(tx.send(v));
  std::optional<int> out;
  { auto drop = std::move(tx); }  // sender gone with three values queued
  for (int want : {1, 2, 3}) {
    ASSERT_EQ(rx.try_recv(out), ov::RecvStatus::Value);
    EXPECT_EQ(*out, want);
  }
  EXPECT_EQ(rx.try_recv(out), ov::RecvStatus::Disconnected);
}

TEST(Channel, EmptyWhileSenderLives) {
  auto [tx, rx] = ov::channel<int>();
  std::optional<int> out;
  EXPECT_EQ(rx.try_recv(out), ov::RecvStatus::Empty);
  EXPECT_TRUE(tx.connected());
}

TEST(Channel, SendFailsOnceReceiverIsGoneAndKeepsTheValue) {
  auto [tx, rx] = ov::channel<std::string>();
  { auto drop = std::move(rx); }
  std::string value = "frame";
  EXPECT_FALSE(tx.send(value));
  EXPECT_EQ(value, "frame");
  EXPECT_FALSE(tx.connected());
}

TEST(Channel, BlockingReceiveWakesOnValueAndOnDisconnect) {
  auto [tx, rx] = ov::channel<int>();
  std::thread producer([tx = std::move(tx)]() mutable {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    tx.send(7);
  });
  std::optional<int> out;
  EXPECT_EQ(rx.recv(out), ov::RecvStatus::Value);
  EXPECT_EQ(*out, 7);
  producer.join();
  EXPECT_EQ(rx.recv(out), ov::RecvStatus::Disconnected);
}

TEST(Channel, TimedReceiveGivesUpWakesOnValueAndOnDisconnect) {
  auto [tx, rx] = ov::channel<int>();
  std::optional<int> out;
  EXPECT_EQ(rx.recv_for(out, std::chrono::milliseconds(5)), ov::RecvStatus::Empty);
  std::thread producer([tx = std::move(tx)]() mutable {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    tx.send(7);
  });
  EXPECT_EQ(rx.recv_for(out, std::chrono::seconds(30)), ov::RecvStatus::Value);  // woken, not timed out
  EXPECT_EQ(*out, 7);
  producer.join();
  EXPECT_EQ(rx.recv_for(out, std::chrono::seconds(30)), ov::RecvStatus::Disconnected);
}

TEST(Channel, BoundedSendWaitsForRoomAndFailsWhenReceiverLeaves) {
  auto [tx, rx] = ov::channel<int>(2);
  ASSERT_TRUE(tx.send(1));
  ASSERT_TRUE(tx.send(2));
  std::atomic<bool> sending = false;
  std::atomic<bool> third_sent = false;
  std::thread producer([&] {
    sending = true;
    third_sent = tx.send(3);
  });
  EXPECT_TRUE(ov::testing::wait_until([&] { return sending.load(); }));
  // Queue full: the sender waits. Watched for 50 ms: a send with room returns within microseconds.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(third_sent.load());
  std::optional<int> out;
  ASSERT_EQ(rx.try_recv(out), ov::RecvStatus::Value);
  producer.join();
  EXPECT_TRUE(third_sent.load());

  // A sender waiting on a full queue gives up when the receiver goes away.
  std::atomic<bool> fourth_sending = false;
  std::atomic<bool> fourth_result = true;
  std::thread blocked([&] {
    fourth_sending = true;
    fourth_result = tx.send(4);
  });
  EXPECT_TRUE(ov::testing::wait_until([&] { return fourth_sending.load(); }));
  // Most likely waiting by now (20 ms after it began the send); if not, its send finds the receiver
  // gone, which must fail just the same.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  { auto drop = std::move(rx); }
  blocked.join();
  EXPECT_FALSE(fourth_result.load());
}

}  // namespace
