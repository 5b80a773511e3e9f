<?xml version="1.0" encoding="UTF-8"?>
<!-- The analysis report of a chromatogram: every section of the report's XML
     in the order written, each value under its caption. -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
	<xsl:output method="html" encoding="UTF-8"/>

	<xsl:template match="/root">
		<html>
			<head>
				<title>Отчёт по хроматограмме</title>
				<style type="text/css">
					body { font-family: Arial, sans-serif; font-size: 10pt; }
					h2 { font-size: 12pt; margin: 10pt 0 4pt 0; }
					table.grid { border-collapse: collapse; }
					table.grid td, table.grid th { border: 1px solid #808080; padding: 1pt 4pt; }
					td.caption { padding-right: 8pt; }
				</style>
			</head>
			<body>
				<h1>Отчёт по хроматограмме</h1>
				<xsl:apply-templates select="*"/>
			</body>
		</html>
	</xsl:template>

	<!-- One line of a section: a caption and its value. -->
	<xsl:template name="line">
		<xsl:param name="caption"/>
		<xsl:param name="value"/>
		<tr><td class="caption"><xsl:value-of select="$caption"/></td><td><xsl:value-of select="$value"/></td></tr>
	</xsl:template>

	<!-- A number written with all its digits, shown with at most six decimals;
	     a text that is no plain number is shown as it stands. -->
	<xsl:template name="number">
		<xsl:param name="value"/>
		<xsl:choose>
			<xsl:when test="string(number($value)) != 'NaN'"><xsl:value-of select="format-number($value, '0.######')"/></xsl:when>
			<xsl:otherwise><xsl:value-of select="$value"/></xsl:otherwise>
		</xsl:choose>
	</xsl:template>

	<!-- A picture as a data: location; its text is Base64 with line breaks. -->
	<xsl:template match="picture">
		<xsl:if test="normalize-space(.) != ''">
			<p><img src="data:image/png;base64,{translate(., '&#13;&#10;', '')}"/></p>
		</xsl:if>
	</xsl:template>

	<xsl:template match="meta">
		<h2>Общая информация</h2>
		<table>
			<xsl:call-template name="line">
				<xsl:with-param name="caption">Отчёт создан</xsl:with-param>
				<xsl:with-param name="value" select="@date_created"/>
			</xsl:call-template>
			<xsl:if test="@filename">
				<xsl:call-template name="line">
					<xsl:with-param name="caption">Файл хроматограммы</xsl:with-param>
					<xsl:with-param name="value" select="@filename"/>
				</xsl:call-template>
			</xsl:if>
			<xsl:call-template name="line">
				<xsl:with-param name="caption">Продолжительность анализа, мин</xsl:with-param>
				<xsl:with-param name="value" select="@duration"/>
			</xsl:call-template>
		</table>
	</xsl:template>

	<xsl:template match="sample">
		<h2>Проба</h2>
		<table>
			<xsl:call-template name="line">
				<xsl:with-param name="caption">Проба</xsl:with-param>
				<xsl:with-param name="value" select="@name"/>
			</xsl:call-template>
			<xsl:call-template name="line">
				<xsl:with-param name="caption">Дата отбора</xsl:with-param>
				<xsl:with-param name="value" select="@date"/>
			</xsl:call-template>
			<xsl:call-template name="line">
				<xsl:with-param name="caption">Место отбора</xsl:with-param>
				<xsl:with-param name="value" select="@place"/>
			</xsl:call-template>
			<xsl:call-template name="line">
				<xsl:with-param name="caption">Номер в серии</xsl:with-param>
				<xsl:with-param name="value" select="@number_in_serial"/>
			</xsl:call-template>
			<xsl:call-template name="line">
				<xsl:with-param name="caption">Количество</xsl:with-param>
				<xsl:with-param name="value" select="@volume"/>
			</xsl:call-template>
			<xsl:call-template name="line">
				<xsl:with-param name="caption">Оператор</xsl:with-param>
				<xsl:with-param name="value" select="@operator"/>
			</xsl:call-template>
		</table>
	</xsl:template>

	<xsl:template match="method">
		<h2>Методика</h2>
		<table>
			<xsl:call-template name="line">
				<xsl:with-param name="caption">Методика</xsl:with-param>
				<xsl:with-param name="value" select="@name"/>
			</xsl:call-template>
			<xsl:call-template name="line">
				<xsl:with-param name="caption">Метод расчёта</xsl:with-param>
				<xsl:with-param name="value" select="@type"/>
			</xsl:call-template>
			<xsl:if test="@param">
				<xsl:call-template name="line">
					<xsl:with-param name="caption">Расчёт по</xsl:with-param>
					<xsl:with-param name="value" select="@param"/>
				</xsl:call-template>
			</xsl:if>
			<xsl:if test="@norm">
				<xsl:call-template name="line">
					<xsl:with-param name="caption">Норма</xsl:with-param>
					<xsl:with-param name="value" select="@norm"/>
				</xsl:call-template>
			</xsl:if>
		</table>
	</xsl:template>

	<xsl:template match="column">
		<h2>Колонка</h2>
		<table>
			<xsl:call-template name="line">
				<xsl:with-param name="caption">Колонка</xsl:with-param>
				<xsl:with-param name="value" select="@value"/>
			</xsl:call-template>
			<xsl:call-template name="line">
				<xsl:with-param name="caption">Номер колонки</xsl:with-param>
				<xsl:with-param name="value" select="@number"/>
			</xsl:call-template>
			<xsl:call-template name="line">
				<xsl:with-param name="caption">Фракция, мм</xsl:with-param>
				<xsl:with-param name="value" select="@size"/>
			</xsl:call-template>
			<xsl:call-template name="line">
				<xsl:with-param name="caption">Внутренний диаметр, мм</xsl:with-param>
				<xsl:with-param name="value" select="@diameter"/>
			</xsl:call-template>
			<tr><td class="caption">Длина, м</td><td><xsl:call-template name="number"><xsl:with-param name="value" select="@length"/></xsl:call-template></td></tr>
		</table>
	</xsl:template>

	<!-- The flow, temperature and pressure of the eluent or the reagent. -->
	<xsl:template name="stream">
		<tr><td class="caption">Расход, мл/мин</td><td><xsl:call-template name="number"><xsl:with-param name="value" select="@flow"/></xsl:call-template></td></tr>
		<tr><td class="caption">Температура, °C</td><td><xsl:call-template name="number"><xsl:with-param name="value" select="@temperature"/></xsl:call-template></td></tr>
		<tr><td class="caption">Давление, МПа</td><td><xsl:call-template name="number"><xsl:with-param name="value" select="@pressure"/></xsl:call-template></td></tr>
	</xsl:template>

	<xsl:template match="eluent">
		<h2>Элюент</h2>
		<table>
			<xsl:call-template name="line">
				<xsl:with-param name="caption">Элюент</xsl:with-param>
				<xsl:with-param name="value" select="@value"/>
			</xsl:call-template>
			<xsl:call-template name="stream"/>
		</table>
	</xsl:template>

	<xsl:template match="temperature">
		<h2>Температуры</h2>
		<p><xsl:value-of select="@value"/></p>
	</xsl:template>

	<xsl:template match="reagent">
		<h2>Реагент</h2>
		<table>
			<xsl:call-template name="stream"/>
		</table>
	</xsl:template>

	<xsl:template match="gas">
		<h2>Газы</h2>
		<p><xsl:value-of select="@value"/></p>
	</xsl:template>

	<xsl:template match="comment">
		<h2>Комментарий</h2>
		<p><xsl:value-of select="@value"/></p>
	</xsl:template>

	<xsl:template match="table">
		<h2>Таблица компонентов</h2>
		<table class="grid">
			<xsl:for-each select="head">
				<tr>
					<xsl:for-each select="column"><th><xsl:value-of select="@name"/></th></xsl:for-each>
				</tr>
			</xsl:for-each>
			<xsl:for-each select="body/row">
				<tr>
					<xsl:for-each select="cell"><td><xsl:value-of select="@value"/></td></xsl:for-each>
				</tr>
			</xsl:for-each>
		</table>
	</xsl:template>

	<xsl:template match="group">
		<h2>Группы</h2>
		<table class="grid">
			<tr><th>№</th><th>Группа</th><th>Сумма высот</th><th>Сумма площадей</th><th>Сумма концентраций</th></tr>
			<xsl:for-each select="item">
				<tr>
					<td><xsl:value-of select="@number"/></td>
					<td><xsl:value-of select="@name"/></td>
					<td><xsl:value-of select="@summ_height"/></td>
					<td><xsl:value-of select="@summ_area"/></td>
					<td><xsl:value-of select="@summ_concent"/></td>
				</tr>
			</xsl:for-each>
		</table>
	</xsl:template>

	<xsl:template match="calibration">
		<h2>Градуировка</h2>
		<xsl:apply-templates select="picture"/>
		<xsl:if test="item">
			<table class="grid">
				<tr><th>№</th><th>Компонент</th><th>Градуировочная зависимость</th></tr>
				<xsl:for-each select="item">
					<tr>
						<td><xsl:value-of select="@number"/></td>
						<td><xsl:value-of select="@name"/></td>
						<td><xsl:if test="starts-with(@formula, ' ')">Y =</xsl:if><xsl:value-of select="@formula"/></td>
					</tr>
				</xsl:for-each>
			</table>
		</xsl:if>
	</xsl:template>

	<xsl:template match="chromatogram">
		<h2>Хроматограмма</h2>
		<xsl:apply-templates select="picture"/>
	</xsl:template>
</xsl:stylesheet>
