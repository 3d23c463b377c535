% Every plug-in through its good paths and through every fault, once each:
% the calls that scripts/valgrind.sh watches with memcheck. Run in a scratch
% folder with the MEX files on the path; it writes REPORT.DAT there.
1;

function call_plugin(plugin, nout, globals, args)
  % Declares the globals given as name-value pairs (all others cleared) and
  % makes the call; a fault's message is expected and counted.
  global calls_made calls_failed
  calls_made += 1;
  clear -global qualms repo meth_search miss_data memb_shape valida_dat
  for i = 1:2:numel(globals)
    eval(sprintf("global %s; %s = globals{i + 1};", globals{i}, globals{i}));
  endfor
  try
    out = cell(1, nout);
    [out{:}] = feval(plugin, args{:});
  catch
    calls_failed += 1;
  end_try_catch
  clear -global qualms repo meth_search miss_data memb_shape valida_dat
endfunction

warning("off", "all");
global calls_made calls_failed
calls_made = 0;
calls_failed = 0;
x = [1 2 2 1 3 1 1 2 3 3 2 1 3 2 1 1]';
D = [x, [1; x(1:end - 1)]];
M = ones(size(D));
search = {"qualms", 0, "repo", 1, "meth_search", 1, "miss_data", -1};
with = @(globals, name, value) [globals, {name, value}];
mexquendel_calls = {
  search, {D, M, [-1 -1; -1 1], 0}
  with(search, "qualms", 1), {D, 0.5 + M / 2, [-1 -1; -1 1], 2.7}
  with(search, "miss_data", 3), {D, M, [-1 -1; -1 1], 0}
  with(search, "repo", 2), {D, M, [-1 1], 0}
  with(search, "meth_search", 0), {D, M, [-1 1], 0}
  with(search, "meth_search", 2), {D, M, [-1 1], 0, 1, 2}
  with(search, "meth_search", 3), {D, M, [-1 1], 0, 1, 2, 3}
  with(search, "meth_search", 2), {D, M, [-1 1], 0}
  with(search, "meth_search", 3), {D, M, [-1 1], 0}
  {"repo", 1, "meth_search", 1, "miss_data", -1}, {D, M, [-1 1], 0}
  {"qualms", 0, "meth_search", 1, "miss_data", -1}, {D, M, [-1 1], 0}
  {"qualms", 0, "repo", 1, "miss_data", -1}, {D, M, [-1 1], 0}
  {"qualms", 0, "repo", 1, "meth_search", 1}, {D, M, [-1 1], 0}
  search, {D, M, [-1 1]}
  search, {D, M, [1 1], 0}
  search, {D, M, [-1 -1], 0}
  search, {D, M, [-1 1], [1 2]}
  search, {D, M, [-1 1], []}
  search, {D, M, [-1 1], -1}
  search, {D, M, [-1 1], 1}
  search, {D, M, [-1 0 1], 0}
  search, {D(1:2, :), M(1:2, :), [-1 0; 0 0; 0 1], 0}
  search, {D, M(1:end - 1, :), [-1 1], 0}
  search, {D, M(:, 1), [-1 1], 0}
  search, {int32(D), M, [-1 1], 0}
  search, {D, single(M), [-1 1], 0}
  search, {D, M, sparse([-1 1]), 0}
  search, {D, M, [-1 1], {0}}
  search, {D, M, [-1 1], "a"}
  with(search, "qualms", []), {D, M, [-1 1], 0}
  with(search, "repo", int8(1)), {D, M, [-1 1], 0}
  search, {zeros(0, 2), zeros(0, 2), zeros(0, 2), 0}
};
for i = 1:rows(mexquendel_calls)
  call_plugin("mexquendel", 5, mexquendel_calls{i, :});
  if (i == 1)
    call_plugin("mexquendel", 3, mexquendel_calls{i, :});
  endif
endfor
mkdir("folder");
cd("folder");
mkdir("REPORT.DAT");                 % a report that cannot be opened: a warning
call_plugin("mexquendel", 5, mexquendel_calls{1, :});
cd("..");

c = [2 2 2 2 2 2 1 1 3]';
m = [0.5 0.5 1 1 1 0.8 0.5 0.5 0.5]';
s = [1 -1 -1 0 1 1 -1 1 -1]';
F = [1 2 3];
T = [0 10 20; 10 20 30];
regen = {"miss_data", -1, "memb_shape", 0};
regenerate_calls = {
  regen, {c, m, s, F, T}
  with(regen, "memb_shape", 1), {c, m, s, F, T}
  with(regen, "miss_data", 2), {c, m, s, F, T}
  regen, {zeros(0, 1), zeros(0, 1), zeros(0, 1), F, T}
  regen, {c, m, s, F}
  {"memb_shape", 0}, {c, m, s, F, T}
  {"miss_data", -1}, {c, m, s, F, T}
  with(regen, "miss_data", []), {c, m, s, F, T}
  with(regen, "miss_data", int8(-1)), {c, m, s, F, T}
  with(regen, "memb_shape", 0.5), {c, m, s, F, T}
  with(regen, "memb_shape", [0 1]), {c, m, s, F, T}
  regen, {[c c], m, s, F, T}
  regen, {c, [m m], s, F, T}
  regen, {c, m, [s s], F, T}
  regen, {c, [m; 1], s, F, T}
  regen, {c, m, s, F', T}
  regen, {c, m, s, F, T'}
  regen, {c, m, s, [1 2], T}
  regen, {c, m, s, F, [0 12 20; 10 20 30]}
  regen, {c, m, s, F, [0 8 20; 10 20 30]}
  regen, {c, m, s, [1 -1.5 3], T}
  regen, {[2; 4], [1; 1], [0; 0], F, T}
  regen, {c, [0.2; m(2:end)], s, F, T}
  regen, {c, m, [2; s(2:end)], F, T}
  regen, {int32(c), m, s, F, T}
  regen, {c, complex(m, 1), s, F, T}
  regen, {c, m, s, sparse(F), T}
  regen, {c, m, s, F, {T}}
};
for i = 1:rows(regenerate_calls)
  call_plugin("regenerate", 1, regenerate_calls{i, :});
endfor
call_plugin("regenerate", 0, regenerate_calls{1, :});

X = [1 6; 2 7; 3 8; 4 9; 5 10];
B = 0.5 + reshape(1:10, 5, 2) / 20;
S = [-1 1; 0 0; 1 -1; -1 1; 0 0];
K = [-1 0; -2 1];
model = {"miss_data", -1, "valida_dat", 1};
missing = X;
missing(3, 1) = -1;
brastow_calls = {
  model, {X, B, S, K}
  with(model, "valida_dat", 0), {X, 0.1 * B, S, K}
  model, {missing, B, S, K}
  with(model, "miss_data", 0), {X, B, S, [0 -1; 0 0; 0 0; 0 0; 2 1]}
  model, {X, B, S}
  {"valida_dat", 1}, {X, B, S, K}
  {"miss_data", -1}, {X, B, S, K}
  with(model, "miss_data", []), {X, B, S, K}
  with(model, "valida_dat", 2), {X, B, S, K}
  with(model, "valida_dat", single(1)), {X, B, S, K}
  model, {X, B', S, K}
  model, {X, B, S(1:4, :), K}
  model, {X, B, S, [-1 0 0; -2 1 0]}
  model, {X, B, S, [zeros(5, 2); -1 1]}
  model, {X, B, S, [0 1; -1 0]}
  model, {X, B, S, zeros(2, 2)}
  model, {zeros(0, 2), zeros(0, 2), zeros(0, 2), zeros(0, 2)}
  model, {X, B, S, [-1 0; -1 1]}
  model, {X, B, S, [-1 0; -3 1]}
  model, {X, 0.1 * B, S, [0 0; -1 1]}
  model, {X, B, [S(1:4, :); 0 2], K}
  model, {int16(X), B, S, K}
  model, {X, B, S != 0, K}
  model, {X, B, S, sparse(K)}
};
for i = 1:rows(brastow_calls)
  call_plugin("brastow", 3, brastow_calls{i, :});
endfor
call_plugin("brastow", 2, brastow_calls{1, :});
% A search in parts: the plan, each part, the merge with the report, and
% the parts' MEX file through its faults.
clear -global qualms repo meth_search miss_data
global qualms repo meth_search miss_data
qualms = 0; repo = 1; meth_search = 1; miss_data = -1;
parts = qualitative_search_plan(D, M, [-1 -1; -1 1], 0, 3);
clear -global qualms repo meth_search miss_data
results = cellfun(@(p) qualitative_search_part(D, M, [-1 -1; -1 1], 0, p), parts, "UniformOutput", false);
calls_made += 4;
[a, b, c, d, e] = qualitative_search_merge(parts, results(end:-1:1));
calls_made += 1;
spoilt = results{2};
spoilt.measures(1) = 0.5;
parts_calls = {
  {"qualitative_search_merge", 5, {}, {parts, results(1:2)}}
  {"qualitative_search_merge", 5, {}, {parts, [results, results(1)]}}
  {"qualitative_search_merge", 5, {}, {parts, {results{1}, spoilt, results{3}}}}
  {"qualitative_search_part", 1, {}, {D + 1, M, [-1 -1; -1 1], 0, parts{1}}}
  {"qualitative_search_parts", 1, search, {1, D, M, [-1 1], 0, 0}}
  {"qualitative_search_parts", 1, {}, {2, D, M, [-1 1], 0, [1 2 3]}}
  {"qualitative_search_parts", 5, {}, {3, [1; 2], 3, [], []}}
  {"qualitative_search_parts", 1, {}, {4}}
};
for i = 1:rows(parts_calls)
  call_plugin(parts_calls{i}{:});
endfor
% The nearest-neighbor forecast, on one and on several threads.
train = [X(:, 1), X(:, 2) > 7];
near = {"search_threads", 1};
neighbors_calls = {
  near, {train, B, S, 1, [1; 3; 9; NaN], [1; 0.5; 0.75; 1], [0; 1; -1; 0], 2}
  with(near, "search_threads", 4), {repmat(train, 40, 1), repmat(B, 40, 1), repmat(S, 40, 1), 1, (1:300)' / 50, ones(300, 1), zeros(300, 1), 7}
  near, {train, B, S, 2, X, B, S, 1}
  near, {train, B, S, 3, X(:, 1), B(:, 1), S(:, 1), 1}
  near, {train, B, S, 1, X, B(:, 1), S(:, 1), 1}
  near, {train, B, S, 1, X(:, 1), B(:, 1), S(:, 1), 0}
  near, {zeros(0, 2), zeros(0, 2), zeros(0, 2), 1, 1, 1, 0, 1}
  with(near, "search_threads", -1), {train, B, S, 1, 1, 1, 0, 1}
  near, {int8(train), B, S, 1, 1, 1, 0, 1}
};
for i = 1:rows(neighbors_calls)
  call_plugin("qualitative_neighbors", 6, neighbors_calls{i, :});
endfor
call_plugin("qualitative_neighbors", 1, neighbors_calls{1, :});
clear -global search_threads
beam_calls = {
  {"qualitative_search_beam", 5, search, {D, M, [-1 -1; -1 1], 0, 1}}
  {"qualitative_search_beam", 5, with(search, "qualms", 1), {D, 0.5 + M / 2, [-1 -1; -1 1], 0, Inf}}
  {"qualitative_search_beam", 5, search, {D, M, [-1 1], 0, 0}}
  {"qualitative_search_beam", 5, with(search, "meth_search", 2), {D, M, [-1 1], 0, 1}}
  {"qualitative_search_beam", 5, search, {D, M, [-1 1], 0}}
};
for i = 1:rows(beam_calls)
  call_plugin(beam_calls{i}{:});
endfor
printf("memcheck_calls: %d calls, %d of them ended by a fault\n", calls_made, calls_failed);
