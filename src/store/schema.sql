-- The tables of "Data.mdb": tblMap (one row per map icon) and the ten category tables.
-- Count, area, reserve, output and population columns hold numbers only; each such column has
-- a CHECK constraint named after it, so a rejected value names its column.

CREATE TABLE tblMap (
    ID       INTEGER PRIMARY KEY AUTOINCREMENT,
    CtlName  TEXT,
    ItemName TEXT,
    "Top"    REAL,
    "Left"   REAL,
    "Height" REAL,
    "Width"  REAL
);
CREATE INDEX idx_tblMap_CtlName ON tblMap (CtlName);
CREATE INDEX idx_tblMap_ItemName ON tblMap (ItemName);

CREATE TABLE [酒店宾馆] (
    [编号]     INTEGER PRIMARY KEY AUTOINCREMENT,
    [名称]     TEXT,
    [电话]     TEXT,
    [电子邮箱] TEXT,
    [房间数目] INTEGER CONSTRAINT [房间数目] CHECK ([房间数目] IS NULL OR typeof([房间数目]) IN ('integer', 'real')),
    [级别]     TEXT
);
CREATE INDEX [idx_酒店宾馆_名称] ON [酒店宾馆] ([名称]);

CREATE TABLE [企业工厂] (
    [编号]     INTEGER PRIMARY KEY AUTOINCREMENT,
    [企业名称] TEXT,
    [产品]     TEXT,
    [电话]     TEXT,
    [概况]     TEXT,
    [类型]     TEXT,
    [排污指标] TEXT
);
CREATE INDEX [idx_企业工厂_企业名称] ON [企业工厂] ([企业名称]);

CREATE TABLE [行政区] (
    [编号]     INTEGER PRIMARY KEY AUTOINCREMENT,
    [名称]     TEXT,
    [包含景点] TEXT,
    [政府驻地] TEXT,
    [地区概况] TEXT,
    [面积]     REAL CONSTRAINT [面积] CHECK ([面积] IS NULL OR typeof([面积]) IN ('integer', 'real')),
    [人口分布] TEXT,
    [人口总数] INTEGER CONSTRAINT [人口总数] CHECK ([人口总数] IS NULL OR typeof([人口总数]) IN ('integer', 'real'))
);
CREATE INDEX [idx_行政区_名称] ON [行政区] ([名称]);

CREATE TABLE [学校] (
    [编号]       INTEGER PRIMARY KEY AUTOINCREMENT,
    [名称]       TEXT,
    [电话]       TEXT,
    [概况]       TEXT,
    [学生总数]   INTEGER CONSTRAINT [学生总数] CHECK ([学生总数] IS NULL OR typeof([学生总数]) IN ('integer', 'real')),
    [院系设置]   TEXT,
    [占地面积]   REAL CONSTRAINT [占地面积] CHECK ([占地面积] IS NULL OR typeof([占地面积]) IN ('integer', 'real')),
    [重点实验室] TEXT,
    [重点专业]   TEXT
);
CREATE INDEX [idx_学校_名称] ON [学校] ([名称]);

CREATE TABLE [医院] (
    [编号] INTEGER PRIMARY KEY AUTOINCREMENT,
    [名称] TEXT,
    [电话] TEXT,
    [级别] TEXT
);
CREATE INDEX [idx_医院_名称] ON [医院] ([名称]);

CREATE TABLE [银行网点] (
    [编号]     INTEGER PRIMARY KEY AUTOINCREMENT,
    [名称]     TEXT,
    [电话]     TEXT,
    [营业时间] TEXT
);
CREATE INDEX [idx_银行网点_名称] ON [银行网点] ([名称]);

CREATE TABLE [邮政网点] (
    [编号]     INTEGER PRIMARY KEY AUTOINCREMENT,
    [名称]     TEXT,
    [电话]     TEXT,
    [营业时间] TEXT
);
CREATE INDEX [idx_邮政网点_名称] ON [邮政网点] ([名称]);

CREATE TABLE [住宅区] (
    [编号]         INTEGER PRIMARY KEY AUTOINCREMENT,
    [小区名称]     TEXT,
    [概况]         TEXT,
    [入住人数]     INTEGER CONSTRAINT [入住人数] CHECK ([入住人数] IS NULL OR typeof([入住人数]) IN ('integer', 'real')),
    [物业公司名称] TEXT,
    [住宅面积]     REAL CONSTRAINT [住宅面积] CHECK ([住宅面积] IS NULL OR typeof([住宅面积]) IN ('integer', 'real'))
);
CREATE INDEX [idx_住宅区_小区名称] ON [住宅区] ([小区名称]);

CREATE TABLE [矿产资源] (
    [编号]     INTEGER PRIMARY KEY AUTOINCREMENT,
    [矿区名称] TEXT,
    [储量]     REAL CONSTRAINT [储量] CHECK ([储量] IS NULL OR typeof([储量]) IN ('integer', 'real')),
    [概况]     TEXT,
    [矿物类别] TEXT,
    [年产量]   REAL CONSTRAINT [年产量] CHECK ([年产量] IS NULL OR typeof([年产量]) IN ('integer', 'real'))
);
CREATE INDEX [idx_矿产资源_矿区名称] ON [矿产资源] ([矿区名称]);

CREATE TABLE [大型商场] (
    [编号]     INTEGER PRIMARY KEY AUTOINCREMENT,
    [电话]     TEXT,
    [名称]     TEXT,
    [营业面积] REAL CONSTRAINT [营业面积] CHECK ([营业面积] IS NULL OR typeof([营业面积]) IN ('integer', 'real')),
    [营业时间] TEXT
);
CREATE INDEX [idx_大型商场_名称] ON [大型商场] ([名称]);
