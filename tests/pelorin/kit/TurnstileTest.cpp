// Coroutines taking turns in the order they arrived, also when one of them goes away.
#include "pelorin/kit/Turnstile.hpp"

#include "fixtures/Await.hpp"
#include "fixtures/Gate.hpp"

#include <gtest/gtest.h>
#include <stdexcept>
#include <string>

namespace {

using pelorin::Turnstile;

// Takes a turn, notes its start, waits at `gate` and notes its end.
QCoro::Task<> useTurn(Turnstile& turnstile, std::string name, fixtures::Gate& gate,
                      std::vector<std::string>& log) {
  Turnstile::Turn turn = co_await turnstile.enter();
  log.push_back(name + " starts");
  co_await gate.wait();
  log.push_back(name + " ends");
}

TEST(TurnstileTest, TurnsRunOneAtATimeInTheOrderTheyArrived) {
  Turnstile turnstile;
  fixtures::Gate first, second, third;
  std::vector<std::string> log;
  QCoro::Task<> a = useTurn(turnstile, "a", first, log);
  QCoro::Task<> b = useTurn(turnstile, "b", second, log);
  QCoro::Task<> c = useTurn(turnstile, "c", third, log);
  // The later turns may be let through first: they still wait for the earlier ones.
  third.open();
  second.open();
  EXPECT_EQ(log, (std::vector<std::string>{"a starts"}));
  first.open();
  fixtures::await(std::move(a));
  fixtures::await(std::move(b));
  fixtures::await(std::move(c));
  EXPECT_EQ(log, (std::vector<std::string>{"a starts", "a ends", "b starts", "b ends", "c starts",
                                           "c ends"}));
  // With no turn running, the next one starts at once.
  fixtures::Gate open;
  open.open();
  QCoro::Task<> d = useTurn(turnstile, "d", open, log);
  EXPECT_TRUE(d.isReady());
}

// Takes a turn and fails inside it.
QCoro::Task<> failInTurn(Turnstile& turnstile, fixtures::Gate& gate) {
  Turnstile::Turn turn = co_await turnstile.enter();
  co_await gate.wait();
  throw std::runtime_error("failed");
}

TEST(TurnstileTest, ATurnThatFailsOrEndsEarlyLetsTheNextOneStart) {
  Turnstile turnstile;
  fixtures::Gate held, open;
  open.open();
  std::vector<std::string> log;
  QCoro::Task<> failing = failInTurn(turnstile, held);
  QCoro::Task<> next = useTurn(turnstile, "next", open, log);
  held.open();
  EXPECT_THROW(fixtures::await(std::move(failing)), std::runtime_error);
  fixtures::await(std::move(next));
  EXPECT_EQ(log, (std::vector<std::string>{"next starts", "next ends"}));

  Turnstile::Turn early = fixtures::await(turnstile.enter());
  QCoro::Task<> after = useTurn(turnstile, "after", open, log);
  early.end();
  fixtures::await(std::move(after));
  EXPECT_EQ(log.back(), "after ends");
}

} // namespace
