// Runs the reference implementation of the scheduler's memory model over a
// review history (the input of "zelk-tool review simulate") and prints the
// same fields that command prints.
//   node ts_fsrs_reference.cjs NODE_MODULES_DIR HISTORY.json
'use strict';
const fs = require('fs');
const path = require('path');
const { fsrs, createEmptyCard, State } = require(path.resolve(process.argv[2], 'ts-fsrs'));

const history = JSON.parse(fs.readFileSync(process.argv[3], 'utf8'));
const p = history.parameters || {};
const f = fsrs({
  request_retention: p.retention ?? 0.9,
  maximum_interval: p.maximumInterval ?? 36500,
  learning_steps: (p.learningSteps ?? [1, 10]).map((m) => `${m}m`),
  relearning_steps: (p.relearningSteps ?? [10]).map((m) => `${m}m`),
  enable_fuzz: false,
  enable_short_term: true,
});
const grades = { again: 1, hard: 2, good: 3, easy: 4 };
// The history's times are wall-clock times without a zone: read them as UTC
// so that calendar days are the same on both sides.
const moment = (t) => new Date(t.endsWith('Z') ? t : `${t}Z`);
const iso = (d) => d.toISOString().slice(0, -1);

const cards = history.cards.map((c) => {
  let card = createEmptyCard(moment(c.reviews[0].time));
  const reviews = c.reviews.map((r) => {
    const now = moment(r.time);
    const grade = typeof r.grade === 'string' ? grades[r.grade.toLowerCase()] : r.grade;
    card = f.next(card, now, grade).card;
    return {
      time: iso(now),
      state: State[card.state].toLowerCase(),
      step: card.learning_steps,
      stability: card.stability,
      difficulty: card.difficulty,
      scheduledDays: card.scheduled_days,
      elapsedDays: card.elapsed_days,
      reps: card.reps,
      lapses: card.lapses,
      due: iso(card.due),
    };
  });
  return { reviews };
});
process.stdout.write(JSON.stringify({ reference: require(path.resolve(process.argv[2], 'ts-fsrs', 'package.json')).version, cards }));
